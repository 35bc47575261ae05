/*
 * Checks what the game services manager answers and which screen it leaves open, signed out and
 * signed in. The fixture places a config in the engine and then builds the manager, so flipping
 * signedIn on that config changes what the manager reports. Screens are looked up through the
 * platform, not through the manager, and a tick is run before checks that need a closed or
 * replaced screen gone.
 */
#include <gtest/gtest.h>

#include "ServicesTestSupport.h"
#include "engine/Button.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Text.h"
#include "services/GameServicesContent.h"
#include "services/GameServicesManager.h"
#include "services/GameServicesPlatform.h"
#include "services/ServiceOverlay.h"

using engine::Engine;

namespace {

struct GameServices : ::testing::Test {
    Engine engine;
    engine::LogCapture log;
    // Members are initialised in declaration order, so the engine exists first and the config is
    // in place before the manager is built.
    PlatformConfig& config = servicestest::PlaceConfig(engine);
    GameServicesManager* manager =
        BuildGameServicesManager(engine)->GetComponent<GameServicesManager>();
};

}  // namespace

TEST_F(GameServices, SignedOutAchievementsLogAndOpenNothing) {
    EXPECT_FALSE(manager->IsUserOnline());
    EXPECT_FALSE(manager->ShowAchievement());
    EXPECT_EQ(log.Count("User not authenticated"), 1);
    EXPECT_EQ(GameServicesPlatform::OnScreen(engine), nullptr);
}

TEST_F(GameServices, SignedOutTheLeaderboardStillOpensAndAsksForSignIn) {
    EXPECT_TRUE(manager->ShowLeaderBoard());
    ServiceOverlay* screen = GameServicesPlatform::OnScreen(engine);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->body->text, "Leaderboards need sign-in.");
    screen->closeButton->Click();
    engine.Tick(0.016);
    EXPECT_EQ(GameServicesPlatform::OnScreen(engine), nullptr);
}

TEST_F(GameServices, SignedInBothScreensOpenAndSayWhatTheyHold) {
    config.signedIn = true;
    EXPECT_TRUE(manager->IsUserOnline());
    EXPECT_TRUE(manager->ShowAchievement());
    ServiceOverlay* achievements = GameServicesPlatform::OnScreen(engine);
    ASSERT_NE(achievements, nullptr);
    EXPECT_EQ(achievements->title->text, "Achievements");
    EXPECT_TRUE(manager->ShowLeaderBoard());
    // The achievements screen was still up when the leaderboard opened; this frame runs before the
    // lookup and the count, which must find one GameServicesScreen object.
    engine.Tick(0.016);
    ServiceOverlay* board = GameServicesPlatform::OnScreen(engine);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->body->text, "No scores have been posted yet.");
    EXPECT_EQ(engine.FindAll("GameServicesScreen").size(), 1u) << "one screen at a time";
}

TEST_F(GameServices, TheEmptyOperationsReturnFalseAndChangeNothing) {
    // Signed in on purpose, so a false below cannot be put down to a missing sign-in.
    config.signedIn = true;
    EXPECT_FALSE(manager->UploadScore(500));
    EXPECT_FALSE(manager->UnlockAchievement("first_win", true));
    EXPECT_FALSE(manager->LoadLeaderBoardData());
    manager->AddPendingAchievement("first_win");
    manager->ConnectToGameServices();
    manager->ToggleState();
    EXPECT_EQ(manager->HighScore, 0);
    EXPECT_TRUE(manager->PendingAchievementList.empty());
    EXPECT_TRUE(manager->AllAchievementsStringList.empty());
    EXPECT_EQ(GameServicesPlatform::OnScreen(engine), nullptr);
    EXPECT_TRUE(manager->IsUserOnline()) << "signing in or out is not ours to do";
}
