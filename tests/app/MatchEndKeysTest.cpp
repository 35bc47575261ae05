#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/snakes/OffscreenGame.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/PreferenceStorage.h"
#include "engine/Selectable.h"
#include "engine/Preferences.h"
#include "game/PrefKeys.h"

// The end of a match as a player who keeps pressing the key that rolls sees
// it: the advert and the results come up under the presses and must stay.
namespace {

std::unique_ptr<engine::Preferences> Prefs() {
    auto prefs = std::make_unique<engine::Preferences>(std::make_unique<engine::MemoryPreferenceStorage>());
    prefs->SetString(PrefKeys::Username, "Ann");
    prefs->SetInt(PrefKeys::NumberOfPlayers, 2);
    prefs->SetInt(PrefKeys::PlayMode, 0);
    return prefs;
}

struct MatchEnd : ::testing::Test {
    OffscreenGame game{540, 960, Prefs(), 4242};
    std::string error;

    bool Active(const char* name) { return game.IsActive(name); }
    void Press(const char* key) { ASSERT_TRUE(game.PressKey(key, error)) << error; }
    // Plays with the one key until the results are up; the frame they come
    // up in is where the test goes on.
    void MashUntilResults(const char* key) {
        // The first scene brings the advertising layer, as the game does.
        ASSERT_TRUE(game.Start("Startup", error)) << error;
        game.RunFrames(0.5);
        ASSERT_TRUE(game.LoadScene("SampleScene", error)) << error;
        match = game.GetEngine().SceneGeneration();
        for (int i = 0; i < 20000 && !Active("GameOverPanel"); ++i) {
            if (i % 12 == 0) Press(key);
            game.RunFrames(1.0 / 60);
        }
        ASSERT_TRUE(Active("GameOverPanel"));
    }
    // Each load of a scene, a new match included, counts up.
    uint64_t match = 0;
    bool SameMatch() { return game.GetEngine().SceneGeneration() == match; }
};

}  // namespace

TEST_F(MatchEnd, PressingTheRollingKeyOnAndOnEndsAtTheResultsOfThisMatch) {
    for (const char* key : {"space", "enter"}) {
        SCOPED_TRACE(key);
        MashUntilResults(key);
        // Five more seconds of the same presses, five a second.
        for (int i = 0; i < 25; ++i) {
            Press(key);
            game.RunFrames(0.2);
        }
        EXPECT_TRUE(Active("GameOverPanel"));
        EXPECT_TRUE(SameMatch()) << "a new match was started";
        EXPECT_EQ(game.GetEngine().ActiveScene(), "SampleScene");
    }
}

TEST_F(MatchEnd, TheResultsTakeNoTapForTheirFirstMomentsThenTakeIt) {
    MashUntilResults("space");
    // An advert may lie over the results; the X closes it once it has been seen.
    if (Active("HouseAd")) {
        ASSERT_TRUE(game.TapObject("CloseButton", error)) << error;
        game.RunFrames(0.1);
        EXPECT_TRUE(Active("HouseAd")) << "the advert took a tap in its first moments";
        game.RunFrames(1.0);
        ASSERT_TRUE(game.TapObject("CloseButton", error)) << error;
        game.RunFrames(0.2);
        EXPECT_FALSE(Active("HouseAd"));
        // The results lay under the advert all along: their moment starts now.
        ASSERT_TRUE(game.TapObject("PlayAgainButton", error)) << error;
        game.RunFrames(0.1);
        EXPECT_TRUE(SameMatch()) << "the results took a tap the moment the advert went";
        game.RunFrames(1.0);
    } else {
        ASSERT_TRUE(game.TapObject("PlayAgainButton", error)) << error;
        game.RunFrames(0.1);
        EXPECT_TRUE(SameMatch()) << "the results took a tap in their first moments";
        game.RunFrames(1.0);
    }
    // Tab chooses a control on the results; Enter then operates it.
    Press("tab");
    bool chosen = false;
    for (int i = 0; i < 4 && !chosen; ++i) {
        const engine::Selectable* f = game.Navigator().Focused(game.GetEngine());
        if (f && f->gameObject->Name() == "PlayAgainButton") chosen = true;
        else Press("tab");
    }
    ASSERT_TRUE(chosen);
    Press("enter");
    game.RunFrames(0.2);
    EXPECT_FALSE(SameMatch()) << "Play again chosen with Tab starts the next match";
    EXPECT_FALSE(Active("GameOverPanel"));
}

TEST_F(MatchEnd, TheBackKeyClosesTheAdvertOnTopAndPausesNothingBehindIt) {
    MashUntilResults("space");
    ASSERT_TRUE(Active("HouseAd")) << "the house advertiser fills every request here";
    Press("escape");
    game.RunFrames(0.1);
    EXPECT_TRUE(Active("HouseAd")) << "an advert that has just come up takes no key yet";
    game.RunFrames(1.0);
    Press("escape");
    game.RunFrames(0.1);
    EXPECT_FALSE(Active("HouseAd"));
    EXPECT_FALSE(Active("PausePanel")) << "the key went to the advert, not to the match behind it";
    EXPECT_EQ(game.GetEngine().TimeScale(), 1);
    EXPECT_TRUE(Active("GameOverPanel"));
}
