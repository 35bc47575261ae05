#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/snakes/OffscreenGame.h"
#include "engine/Engine.h"
#include "engine/PreferenceStorage.h"
#include "engine/Preferences.h"
#include "game/GameManager.h"
#include "game/PrefKeys.h"

// The rewarded video's shield, as the match shows it once the video is watched.
TEST(ShieldBadge, WatchingTheVideoPutsTheShieldSignOnTheScreenForTheRestOfTheMatch) {
    auto prefs = std::make_unique<engine::Preferences>(std::make_unique<engine::MemoryPreferenceStorage>());
    prefs->SetString(PrefKeys::Username, "Ann");
    prefs->SetInt(PrefKeys::PlayMode, 0);
    OffscreenGame game(1080, 1920, std::move(prefs), 99);
    ASSERT_TRUE(game.Ok()) << game.Error();
    std::string error;
    // The first scene brings the house advertiser, whose video is always there.
    ASSERT_TRUE(game.Start("Startup", error)) << error;
    game.RunFrames(4);
    ASSERT_TRUE(game.LoadScene("SampleScene", error)) << error;
    auto signShown = [&] {
        game.Render();
        return game.Renderer().FindItem("Snakes can't bite") != nullptr;
    };
    EXPECT_FALSE(signShown());
    game.RunFrames(7);
    ASSERT_TRUE(game.IsActive("AdPanel")) << "the offer comes 5.8 s into the match";
    EXPECT_FALSE(signShown());
    ASSERT_TRUE(game.TapObject("WatchButton", error)) << error;
    for (int i = 0; i < 60 && !GameManager::Instance()->snakeOverride; ++i) game.RunFrames(0.5);
    ASSERT_TRUE(GameManager::Instance()->snakeOverride) << "the video was watched to the end";
    game.RunFrames(2);
    EXPECT_FALSE(game.IsActive("HouseAd"));
    EXPECT_TRUE(signShown());
    // A new match starts without the shield, and without its sign.
    ASSERT_TRUE(game.LoadScene("SampleScene", error)) << error;
    game.RunFrames(1);
    EXPECT_FALSE(signShown());
}
