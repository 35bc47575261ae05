/*
 * Checks the HUD and its panels one behaviour at a time, on matches built by MatchHarness. The
 * tests call the UI directly, click its buttons or push taps and keys into the engine, then read
 * texts, sprites, panels and stored preferences. Pushed taps and keys and scene changes take
 * effect in a tick, so one comes before those checks. Play mode 0 is single player, 1
 * pass-and-play and 2 online.
 */
#include <gtest/gtest.h>

#include <memory>

#include "../game/MatchHarness.h"
#include "engine/AudioSource.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/UiRaycast.h"
#include "ReadyAds.h"
#include "services/AdMedManager.h"

namespace {

// Ownership of the service moves to the manager. The returned pointer only looks on, so that a
// test can count the shows, and is valid as long as the manager keeps the service.
ReadyAds* AddAds(MatchHarness& m) {
    auto ads = std::make_unique<ReadyAds>();
    ReadyAds* raw = ads.get();
    engine::Engine::BuildScope scope(m.engine);
    engine::GameObject* o = m.engine.CreateObject("AdMedManager");
    o->AddComponent<AdMedManager>()->UseSdk(std::move(ads));
    return raw;
}

// The default mode is 1, where people share the device and no offer of a video comes.
MatchOptions Players(int n, int playMode = 1) {
    MatchOptions o;
    o.players = n;
    o.playMode = playMode;
    return o;
}

}  // namespace

struct TimerCase {
    int seconds;
    const char* shows;
    float fill;
};

class UIManagerTimer : public ::testing::TestWithParam<TimerCase> {};

TEST_P(UIManagerTimer, TheTimerShowsSecondsAndTheShareOfThirtyLeft) {
    MatchHarness m;
    m.ui->UpdateUITimer(GetParam().seconds);
    EXPECT_EQ(m.ui->timerText->text, GetParam().shows);
    EXPECT_FLOAT_EQ(m.ui->timerBG->FillAmount(), GetParam().fill);
}

// The bar is seconds / 30 held between 0 and 1: 15 gives 0.5, 45 gives 1 and -3 gives 0. The text
// is not limited and shows 45 and -3 as they are.
INSTANTIATE_TEST_SUITE_P(Cases, UIManagerTimer,
                         ::testing::Values(TimerCase{30, "30 s", 1.0f}, TimerCase{0, "0 s", 0.0f},
                                           TimerCase{15, "15 s", 0.5f}, TimerCase{45, "45 s", 1.0f},
                                           TimerCase{-3, "-3 s", 0.0f}));

TEST(UIManager, TheFinishIsNeverShownAsASquare) {
    MatchHarness m;
    m.ui->UpdatePlayerPosition(0, 57);
    EXPECT_EQ(m.Label(0, "Position"), "57");
    // 101 is the finish, so the update is ignored and the label keeps 57, while 100 is still an
    // ordinary square.
    m.ui->UpdatePlayerPosition(0, 101);
    EXPECT_EQ(m.Label(0, "Position"), "57");
    m.ui->UpdatePlayerPosition(0, 100);
    EXPECT_EQ(m.Label(0, "Position"), "100");
}

TEST(UIManager, InATwoPlayerMatchTheFirstRankHidesTheUnusedResultSlots) {
    MatchHarness m(Players(2));
    // Player numbers count from 1 and labels from 0, so player 2 is label 1. Places are given in
    // the order of the calls.
    m.ui->AssignPlayerRank(2);
    EXPECT_EQ(m.ui->playerWinTracker->text, "Player 2 won!");
    EXPECT_EQ(m.Label(1, "Position"), "#1");
    EXPECT_EQ(m.ui->playerUISprites[0]->sprite, "token/yellow");
    EXPECT_FALSE(m.ui->playerUISprites[2]->gameObject->ActiveSelf());
    EXPECT_FALSE(m.ui->playerUISprites[3]->gameObject->ActiveSelf());
    EXPECT_FALSE(m.ui->lostPlayerTracker->ActiveSelf());
    m.ui->AssignPlayerRank(1);
    EXPECT_EQ(m.Label(0, "Position"), "#2");
    EXPECT_EQ(m.ui->playerWinTracker->text, "Player 2 won!") << "the headline names the first only";
    // The list is in order of place, not of player: player 2 came first, player 1 second, and 0
    // marks the unused places.
    EXPECT_EQ(m.ui->playerRank, (std::vector<std::int32_t>{2, 1, 0, 0}));
    EXPECT_EQ(m.ui->playerCompleteTracker, 2);
}

TEST(UIManager, InAThreePlayerMatchOnlyTheFourthSlotAndTheLostTrackerAreHidden) {
    MatchHarness m(Players(3));
    m.ui->AssignPlayerRank(3);
    EXPECT_EQ(m.ui->playerWinTracker->text, "Player 3 won!");
    EXPECT_TRUE(m.ui->playerUISprites[2]->gameObject->ActiveSelf());
    EXPECT_FALSE(m.ui->playerUISprites[3]->gameObject->ActiveSelf());
    EXPECT_FALSE(m.ui->lostPlayerTracker->ActiveSelf());
}

TEST(UIManager, ARankBeyondTheFourSlotsIsRefusedNotWrittenPastTheEnd) {
    MatchHarness m(Players(4));
    for (int n : {1, 2, 3, 4}) m.ui->AssignPlayerRank(n);
    // Capturing starts after the four valid calls, so the message can only come from the fifth.
    engine::LogCapture log;
    m.ui->AssignPlayerRank(1);
    EXPECT_EQ(m.ui->playerCompleteTracker, 4);
    EXPECT_TRUE(log.Contains("AssignPlayerRank"));
}

TEST(UIManager, FinishedEntriesShowTheFinishedTintAfterARefresh) {
    MatchHarness m(Players(3));
    m.P(1).isComplete = true;
    m.ui->RefreshUIStats();
    auto tint = [&](int i) { return m.ui->allPlayers[i]->GetComponent<engine::Image>()->color; };
    EXPECT_EQ(tint(0), m.ui->activePlayer);
    EXPECT_EQ(tint(1), m.ui->completePlayer);
    EXPECT_EQ(tint(2), m.ui->inactivePlayer);
    m.gm->currentPlayer = 1;  // even the current player's entry shows it has finished
    m.ui->RefreshUIStats();
    EXPECT_EQ(tint(1), m.ui->completePlayer);
}

// With stored false the preference stays unset and value is not used; after is what the toggle
// must store.
struct ToggleCase {
    bool stored;
    int value;
    int after;
};

class UIManagerSound : public ::testing::TestWithParam<ToggleCase> {};

TEST_P(UIManagerSound, TheSoundToggleStoresOffOnlyFromOnAndItsIconFollows) {
    MatchHarness m;
    if (GetParam().stored) m.engine.Prefs().SetInt(PrefKeys::Sound, GetParam().value);
    m.ui->SetSound();
    m.ui->ToggleSound();
    // The fallback of -1 tells a preference that was not written from a stored 0.
    EXPECT_EQ(m.engine.Prefs().GetInt(PrefKeys::Sound, -1), GetParam().after);
    EXPECT_EQ(m.ui->soundSprite->sprite, GetParam().after == 1 ? "ui/icon-sound-on" : "ui/icon-sound-off");
}

// Only 1 counts as on, so 0, 5 and -1 all turn to 1. With nothing stored the sound counts as on,
// and the toggle gives 0.
INSTANTIATE_TEST_SUITE_P(Cases, UIManagerSound,
                         ::testing::Values(ToggleCase{true, 1, 0}, ToggleCase{true, 0, 1}, ToggleCase{true, 5, 1},
                                           ToggleCase{true, -1, 1}, ToggleCase{false, 0, 0}));

TEST(UIManager, TheMusicToggleSwitchesTheMusicSourceAndItsIcon) {
    MatchHarness m;
    engine::GameObject* music = m.engine.FindIncludingInactive("BackgroundMusic");
    ASSERT_NE(music, nullptr);
    auto* source = music->GetComponent<engine::AudioSource>();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(m.ui->musicSprite->sprite, "ui/icon-music-on");
    m.ui->ToggleMusic();
    EXPECT_EQ(m.engine.Prefs().GetInt(PrefKeys::Music, -1), 0);
    EXPECT_FALSE(source->IsEnabled());
    EXPECT_EQ(m.ui->musicSprite->sprite, "ui/icon-music-off");
    m.engine.Prefs().SetInt(PrefKeys::Music, 3);  // anything but 1 is off
    m.ui->ToggleMusic();
    EXPECT_EQ(m.engine.Prefs().GetInt(PrefKeys::Music, -1), 1);
    EXPECT_TRUE(source->IsEnabled());
    EXPECT_EQ(m.ui->musicSprite->sprite, "ui/icon-music-on");
    // The sound toggle leaves the music alone.
    m.ui->ToggleSound();
    EXPECT_TRUE(source->IsEnabled());
}

TEST(UIManager, TheIconsShowTheStoredStateAtTheStart) {
    MatchOptions o;
    o.sound = 0;
    o.music = 2;
    MatchHarness m(o);
    EXPECT_EQ(m.ui->soundSprite->sprite, "ui/icon-sound-off");
    EXPECT_EQ(m.ui->musicSprite->sprite, "ui/icon-music-off");
}

TEST(UIManager, TheTutorialButtonIsHiddenInPassAndPlayAndOnline) {
    for (int mode : {0, 1, 2}) {
        MatchHarness m(Players(2, mode));
        EXPECT_EQ(m.ui->tutorialButton->ActiveSelf(), mode == 0) << mode;
    }
}

TEST(UIManager, OnlineTheBackKeyTogglesTheOverlayButTimeRunsOn) {
    MatchHarness m(Players(2, 2));
    EXPECT_TRUE(m.gm->connectCanvas->ActiveSelf());
    EXPECT_FALSE(m.gm->gameCanvas->ActiveSelf());
    m.engine.GetInput().PushKeyDown(engine::Key::Escape);
    m.engine.Tick(1.0 / 60);
    EXPECT_TRUE(m.ui->pausePanel->ActiveSelf());
    // Unlike the local pause, which stops the clock, the online overlay leaves the scale at 1.
    EXPECT_EQ(m.engine.TimeScale(), 1);
}

TEST(UIManager, TheRewardedOfferComesAfterFivePointEightSecondsInSinglePlayerOnly) {
    for (int mode : {0, 1}) {
        MatchHarness m(Players(2, mode));
        AddAds(m);
        // 5.79 and then 0.02 seconds bracket the mark at 5.8. The ads are attached before time
        // runs, because the offer needs a manager to be there.
        m.Advance(5.79);
        EXPECT_FALSE(m.ui->adPanel->ActiveSelf());
        m.Advance(0.02);
        EXPECT_EQ(m.ui->adPanel->ActiveSelf(), mode == 0) << mode;
    }
}

TEST(UIManager, WatchingTheOfferedVideoMakesSnakesHarmlessAndDecliningJustClosesIt) {
    MatchHarness m(Players(2, 0));
    ReadyAds* ads = AddAds(m);
    m.Advance(6);
    ASSERT_TRUE(m.ui->adPanel->ActiveSelf());
    engine::GameObject* watch = m.ui->adPanel->FindChild("Window/WatchButton");
    ASSERT_NE(watch, nullptr);
    // ReadyVideo raises the reward and the closing inside Show, so the click alone brings the
    // whole result and no time has to pass.
    watch->GetComponent<engine::Button>()->Click();
    EXPECT_FALSE(m.ui->adPanel->ActiveSelf());
    EXPECT_EQ(ads->video.shows, 1);
    EXPECT_TRUE(m.gm->snakeOverride);

    // Declining needs a match of its own, because the first already has its snakes overridden.
    MatchHarness other(Players(2, 0));
    AddAds(other);
    other.Advance(6);
    ASSERT_TRUE(other.ui->adPanel->ActiveSelf());
    other.ui->adPanel->FindChild("Window/DeclineButton")->GetComponent<engine::Button>()->Click();
    EXPECT_FALSE(other.ui->adPanel->ActiveSelf());
    EXPECT_FALSE(other.gm->snakeOverride);
}

TEST(UIManager, WithoutAnAdvertisingManagerTheOfferNeverShows) {
    MatchHarness m(Players(2, 0));
    m.Advance(10);
    EXPECT_FALSE(m.ui->adPanel->ActiveSelf());
    // Asking for the video directly must not give the reward either.
    m.ui->ShowRewardedVideoAd();
    EXPECT_FALSE(m.gm->snakeOverride);
}

TEST(UIManager, AShownPanelTakesTheTapsMeantForTheDie) {
    MatchHarness m;
    m.Advance(7.5);  // the die has slid in
    engine::Vec2 die{0, -960 + DiceController::ShownPosition.y};
    EXPECT_EQ(engine::UiRaycast(m.engine, die), m.dice->gameObject);
    m.gm->PauseGame(true);
    engine::GameObject* hit = engine::UiRaycast(m.engine, die);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit, m.ui->pausePanel);
    // The tap goes to the panel on top and must not start a roll; after the pause a fresh tap at
    // the same point does.
    m.engine.GetInput().PushTap(die);
    m.engine.Tick(1.0 / 60);
    EXPECT_FALSE(m.dice->isRolling);
    m.gm->PauseGame(false);
    m.engine.GetInput().PushTap(die);
    m.engine.Tick(1.0 / 60);
    EXPECT_TRUE(m.dice->isRolling) << "a tap on the die itself rolls it";
}

TEST(UIManager, OnlineResultsShowTheWinScreenToAPlayerWhoFinishedAndTheLoseScreenOtherwise) {
    MatchHarness m(Players(2, 2));
    engine::LogCapture log;
    // The outcome follows selfPlayerID: player index 1 has finished and wins. Index 0 has not
    // finished, so the second call must switch both panels over.
    m.gm->selfPlayerID = 1;
    m.P(1).isComplete = true;
    m.ui->ShowMultiplayerGameOverScreen();
    EXPECT_TRUE(m.gm->gameOver);
    EXPECT_TRUE(m.ui->gameOverMultiplayerPanel->ActiveSelf());
    EXPECT_TRUE(m.ui->winScreenPanel->ActiveSelf());
    EXPECT_FALSE(m.ui->loseScreenPanel->ActiveSelf());
    EXPECT_TRUE(log.Contains("Fetching win/lose data"));
    EXPECT_TRUE(log.Contains("Player won"));
    m.gm->selfPlayerID = 0;
    m.ui->ShowMultiplayerGameOverScreen();  // arriving again only decides again
    EXPECT_FALSE(m.ui->winScreenPanel->ActiveSelf());
    EXPECT_TRUE(m.ui->loseScreenPanel->ActiveSelf());
    EXPECT_TRUE(log.Contains("Player lost"));
}

TEST(UIManager, TheResultButtonsPlayAgainOrGoToTheMenu) {
    MatchHarness m;
    bool menu = false;
    // The scene's builder sets the flag, which proves that the menu was built and not only named
    // as active.
    m.engine.RegisterScene("MainMenu", [&menu](engine::Engine&) { menu = true; });
    m.ui->gameOverPanel->SetActive(true);
    m.ui->gameOverPanel->FindChild("Window/MenuButton")->GetComponent<engine::Button>()->Click();
    m.engine.Tick(0);
    EXPECT_TRUE(menu);
    EXPECT_EQ(m.engine.ActiveScene(), "MainMenu");
}

TEST(UIManager, LeavingFromThePauseDoesNotTakeTheStoppedClockToTheMenu) {
    MatchHarness m;
    m.engine.RegisterScene("MainMenu", [](engine::Engine&) {});
    m.gm->PauseGame(true);
    // This click does not leave yet; the scene changes after LeaveButton, and a tick of length 0
    // makes the switch without moving time.
    m.ui->pausePanel->FindChild("Window/MenuButton")->GetComponent<engine::Button>()->Click();
    // A match under way is left only once the player says so.
    m.engine.Tick(0);
    EXPECT_EQ(m.engine.ActiveScene(), "SampleScene");
    m.ui->leavePanel->FindChild("Window/LeaveButton")->GetComponent<engine::Button>()->Click();
    m.engine.Tick(0);
    EXPECT_EQ(m.engine.ActiveScene(), "MainMenu");
    // The pause stopped the clock, and the scale must be back at 1, or the menu would start with
    // time standing still.
    EXPECT_EQ(m.engine.TimeScale(), 1);
}
