/*
 * Plays the real game from scene to scene with all its scenes registered, then checks what arrives
 * at the far end: stored preferences and the settings of the match. RunUntil ticks frames until a
 * scene is active, and Click presses a control and gives its effects time to play out. The tests
 * alternate the two, because objects of a scene can be looked up only once that scene is on.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/Button.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "game/GameManager.h"
#include "game/PrefKeys.h"
#include "scenes/Scenes.h"
#include "ui/TutorialManager.h"

using namespace engine;

namespace {

constexpr double Frame = 1.0 / 60;

// The whole game's scenes, as the application registers them.
struct Flow : ::testing::Test {
    // Declared before the engine, so it is built first and destroyed last. RunUntil quotes it on
    // failure.
    LogCapture log;
    Engine engine;
    Flow() {
        // A fixed seed gives each run the same random draws, so a failure can be repeated.
        engine.GetRandom().Seed(11);
        RegisterAllScenes(engine);
    }
    // Runs frames until the scene is on, for at most the given seconds.
    ::testing::AssertionResult RunUntil(const char* scene, double seconds = 10) {
        for (double t = 0; t < seconds; t += Frame) {
            // The name alone is not enough: with a load still pending, the active scene is about
            // to be replaced. The extra tick gives the new scene's objects a frame to start.
            if (engine.ActiveScene() == scene && !engine.IsSceneLoadPending()) {
                engine.Tick(Frame);
                return ::testing::AssertionSuccess();
            }
            engine.Tick(Frame);
        }
        // The last lines of the log tell why the scene never came.
        auto failure = ::testing::AssertionFailure() << "still in '" << engine.ActiveScene() << "', not '" << scene << "'";
        const auto& lines = log.Lines();
        // The sizes are unsigned, so 5 - 8 would wrap to a huge index. With 5 lines this starts at
        // 0, with 20 at 12.
        for (size_t i = lines.size() > 8 ? lines.size() - 8 : 0; i < lines.size(); ++i) failure << "\n  " << lines[i];
        return failure;
    }
    void Click(const char* panel, const char* control) {
        GameObject* p = engine.FindIncludingInactive(panel);
        ASSERT_NE(p, nullptr) << panel;
        GameObject* o = p->FindChild(control);
        ASSERT_NE(o, nullptr) << control;
        ASSERT_TRUE(o->GetComponent<Button>()->Click()) << control;
        // Half a second for panels to slide and a requested scene to load before the next press.
        engine.FastForward(0.5);
    }
};

}  // namespace

TEST_F(Flow, AFirstTimePlayerNamesThemselvesAndReachesTheMatchTheyChose) {
    ASSERT_TRUE(engine.LoadScene("Startup"));
    ASSERT_TRUE(RunUntil("EnterName"));
    // The text gets a frame of its own, so the field holds it before the confirming tap arrives.
    engine.GetInput().PushText(" Ann ");
    engine.Tick(Frame);
    engine.GetInput().PushTap({0, -300});  // the confirm button
    ASSERT_TRUE(RunUntil("MainMenu"));
    EXPECT_EQ(engine.Prefs().GetString(PrefKeys::Username), " Ann ");

    Click("MainPanel", "PlayButton");
    Click("ModesPanel", "Container/TwistVsComputer");
    Click("NumberOfPlayersPanel", "Container/Players3");
    Click("NumberOfPlayersPanel", "Container/PlayButton");
    ASSERT_TRUE(RunUntil("SampleScene"));
    GameManager* match = GameManager::Instance();
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(match->numberOfPlayers, 3);
    EXPECT_EQ(match->gameMode, GameManager::GameMode::Twist);
    EXPECT_EQ(match->playMode, GameManager::PlayMode::SinglePlayer);
    // The menu's music plays on into the match, once.
    EXPECT_EQ(engine.FindAll("BackgroundMusic", true).size(), 1u);
}

TEST_F(Flow, TheTutorialEndsInAMatchAndIsRememberedAsSeen) {
    engine.Prefs().SetString(PrefKeys::Username, "Bo");
    ASSERT_TRUE(engine.LoadScene("MainMenu"));
    ASSERT_TRUE(RunUntil("MainMenu"));
    Click("MainPanel", "HowToPlayButton");
    Click("TutorialPanel", "StartTutorialButton");
    ASSERT_TRUE(RunUntil("Tutorial"));
    auto* tutorial = engine.FindObjectOfType<TutorialManager>();
    ASSERT_NE(tutorial, nullptr);
    // The same button carries the tutorial through twelve steps; after them the die has to be
    // pressed and given three seconds before the button is used again.
    for (int step = 1; step <= 12; ++step) {
        ASSERT_TRUE(tutorial->buttonObject->GetComponent<Button>()->Click()) << step;
        engine.FastForward(0.3);
    }
    ASSERT_TRUE(tutorial->diceObject->GetComponent<Button>()->Click());
    engine.FastForward(3);
    ASSERT_TRUE(tutorial->buttonObject->GetComponent<Button>()->Click());
    ASSERT_TRUE(RunUntil("SampleScene"));
    // The fallback of 0 makes a flag that was not written fail the check.
    EXPECT_EQ(engine.Prefs().GetInt(PrefKeys::TutorialShown, 0), 1);
    EXPECT_NE(GameManager::Instance(), nullptr);
}
