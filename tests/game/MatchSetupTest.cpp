/*
 * Checks how a match is set up from the stored preferences. Tests fill a MatchOptions, and the
 * harness writes it to the preferences, loads the scene and ticks twice, so the checks see a match
 * whose start code has already run at game time zero. Tests of timed behaviour then advance game
 * time and look just before and just after the moment a change is due.
 */
#include <gtest/gtest.h>

#include "MatchHarness.h"
#include "engine/Button.h"
#include "engine/Transform.h"

namespace {

// Reads the name shown in the HUD for a slot, which is not the token's own data.
std::string Name(MatchHarness& m, int slot) { return m.ui->playerNames[slot]->text; }

}  // namespace

// The stored number of players and the number the match should really use.
struct PlayerCountCase {
    int stored;
    int expected;
};

class MatchSetupPlayers : public ::testing::TestWithParam<PlayerCountCase> {};

// Slots from n up must be inactive both as tokens and as HUD entries. A stored 3 leaves slots 0 to
// 2 active and slot 3 off.
TEST_P(MatchSetupPlayers, TheStoredCountIsLimitedToTwoToFourAndHidesTheSlotsOutOfPlay) {
    MatchOptions o;
    o.players = GetParam().stored;
    MatchHarness m(o);
    const int n = GetParam().expected;
    EXPECT_EQ(m.gm->numberOfPlayers, n);
    EXPECT_EQ(m.gm->activePlayers, n);
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(m.gm->allPlayers[slot]->ActiveSelf(), slot < n) << slot;
        EXPECT_EQ(m.ui->allPlayers[slot]->ActiveSelf(), slot < n) << slot;
    }
}

// In-range counts are kept as they are, while others go to the nearer limit: -7, 0 and 1 become 2,
// and 5 and 1000 become 4.
INSTANTIATE_TEST_SUITE_P(Counts, MatchSetupPlayers,
                         ::testing::Values(PlayerCountCase{2, 2}, PlayerCountCase{3, 3}, PlayerCountCase{4, 4},
                                           PlayerCountCase{0, 2}, PlayerCountCase{1, 2}, PlayerCountCase{-7, 2},
                                           PlayerCountCase{5, 4}, PlayerCountCase{1000, 4}));

// Bot labels do not follow slot order: slot 1 reads "Bot 2" and slot 2 reads "Bot 1". Only slot 0
// takes the stored username.
TEST(MatchSetup, SinglePlayerPutsBotsInEveryOtherSlotAndLabelsThem) {
    MatchOptions o;
    o.playMode = 0;
    o.players = 4;
    MatchHarness m(o);
    EXPECT_EQ(m.gm->playMode, GameManager::PlayMode::SinglePlayer);
    EXPECT_FALSE(m.P(0).isBot);
    EXPECT_TRUE(m.P(1).isBot);  // the scene's opponent: without it two tokens have no match
    EXPECT_TRUE(m.P(2).isBot);
    EXPECT_TRUE(m.P(3).isBot);
    EXPECT_EQ(Name(m, 0), "Ann");
    EXPECT_EQ(Name(m, 1), "Bot 2");
    EXPECT_EQ(Name(m, 2), "Bot 1");
    EXPECT_EQ(Name(m, 3), "Bot 3");
}

TEST(MatchSetup, PassAndPlayHasNoBotsAndLabelsEveryoneAPlayer) {
    MatchOptions o;
    o.playMode = 1;
    o.players = 4;
    MatchHarness m(o);
    EXPECT_EQ(m.gm->playMode, GameManager::PlayMode::LocalMultiplayer);
    for (int slot = 0; slot < 4; ++slot) EXPECT_FALSE(m.P(slot).isBot) << slot;
    EXPECT_EQ(Name(m, 0), "Ann");
    EXPECT_EQ(Name(m, 1), "Player 2");
    EXPECT_EQ(Name(m, 2), "Player 3");
    EXPECT_EQ(Name(m, 3), "Player 4");
}

TEST(MatchSetup, ABotOpponentInATwoTokenSinglePlayerMatchRollsByItself) {
    MatchOptions o;
    o.playMode = 0;
    MatchHarness m(o);
    ASSERT_TRUE(m.AdvanceUntilRollable());
    ASSERT_TRUE(m.Roll(2));  // the person's roll passes the turn
    // A bot rolls without the harness's Roll, so its face has to be queued by hand before its roll
    // is due.
    m.dice->forcedFaces.push_back(4);
    m.Advance(2.5);  // the walk of two ends
    EXPECT_EQ(m.P(0).currentPosition, 2);
    // The turn passes with the last step, at 2.5 s after the tap, without waiting for the token to
    // settle.
    EXPECT_EQ(m.gm->currentPlayer, 1);
    m.Advance(1.49);
    EXPECT_FALSE(m.dice->isRolling);
    m.Advance(0.01);  // re-armed 0.5 s after the walk, rolled 1 s later
    EXPECT_TRUE(m.dice->isRolling);
    // A roll of 4 takes its first step after 2 s and its last after 3.5 s, so 4 s covers the whole
    // walk.
    m.Advance(4);
    EXPECT_EQ(m.P(1).currentPosition, 4);
}

// Only 0 selects Normal. The 7 shows that an unknown stored value falls to Twist along with 1.
TEST(MatchSetup, TheStoredModeChoosesTheRuleSetAndItsDecoration) {
    for (int stored : {0, 1, 7}) {
        MatchOptions o;
        o.mode = stored;
        MatchHarness m(o);
        bool normal = stored == 0;
        EXPECT_EQ(m.gm->gameMode, normal ? GameManager::GameMode::Normal : GameManager::GameMode::Twist) << stored;
        EXPECT_EQ(m.gm->normalModeTarget->ActiveSelf(), normal);
        EXPECT_EQ(m.gm->twistModeTarget->ActiveSelf(), !normal);
    }
}

TEST(MatchSetup, TheStartSequenceSetsTheMatchUp) {
    MatchHarness m;
    EXPECT_TRUE(m.engine.screenNeverSleeps);
    EXPECT_EQ(m.gm->mainCamera, m.engine.FindWithTag("MainCamera"));
    EXPECT_NE(m.gm->mainCamera, nullptr);
    EXPECT_FALSE(m.gm->isPaused);
    EXPECT_FALSE(m.gm->gameOver);
    EXPECT_FALSE(m.gm->snakeOverride);
    EXPECT_FALSE(m.ui->timerObject->ActiveSelf());
    EXPECT_FALSE(m.ui->pausePanel->ActiveSelf());
    EXPECT_EQ(m.engine.TimeScale(), 1);
    EXPECT_FALSE(m.gm->multiplayerManager->ActiveSelf());
    EXPECT_FALSE(m.gm->connectCanvas->ActiveSelf());
    EXPECT_TRUE(m.gm->gameCanvas->ActiveSelf());
    // Every square the walk looks up is there, numbered.
    for (int n = 0; n <= 101; ++n) EXPECT_NE(m.engine.Find(std::to_string(n)), nullptr) << n;
}

// The preference works the other way round from its name: 1 hides the snake figures and 0 keeps
// them. The change comes at about 6 s, so 5.9 s still shows them under both settings and 6.1 s
// shows the difference.
TEST(MatchSetup, TheFiguresFollowSnakesShowOnceTheIntroductionIsOver) {
    for (int show : {0, 1}) {
        MatchOptions o;
        o.snakesShow = show;
        MatchHarness m(o);
        // Also keeps the loops below from passing on an empty list.
        ASSERT_EQ(m.gm->allSnakes.size(), Board::Default().snakes.size());
        m.Advance(5.9);
        for (engine::GameObject* f : m.gm->allSnakes) EXPECT_TRUE(f->ActiveSelf()) << show;
        m.Advance(0.2);
        for (engine::GameObject* f : m.gm->allSnakes) EXPECT_EQ(f->ActiveSelf(), show == 0) << show;
    }
}

TEST(MatchSetup, TheDieIsBlockedForFiveSecondsThenSlidesInBetweenSixAndSeven) {
    MatchHarness m;
    EXPECT_FALSE(m.dice->button->interactable);
    m.Advance(0.49);
    EXPECT_FALSE(m.dice->canRoll);
    m.Advance(0.02);
    // Its own re-arm frees it early, as the introduction leaves it.
    EXPECT_TRUE(m.dice->canRoll);
    EXPECT_TRUE(m.dice->button->interactable);
    m.Advance(5.4);
    EXPECT_LT(m.dice->transform->AnchoredPosition().y, 0);
    // The slide is run in short frames from 5.91 s to 7.11 s, and the wide tolerance accepts a die
    // that has almost reached its place.
    m.engine.RunFor(1.2, 1.0 / 60);
    EXPECT_NEAR(m.dice->transform->AnchoredPosition().y, DiceController::ShownPosition.y, 5.0);
    EXPECT_FALSE(m.dice->showDice);
}

TEST(MatchSetup, ReloadingTheMatchStartsAFreshOne) {
    MatchHarness m;
    // The override, a moved token and a passed turn give the old match state that would show up in
    // the new one if it were carried over.
    m.gm->OverrideSnakes();
    m.RollAndSettle(2);
    m.gm->ReloadGame();
    // One tick makes the scene switch and the next runs the starts, as in the harness constructor.
    m.engine.Tick(0);
    m.engine.Tick(0);
    // The harness's gm, dice and ui were looked up in the first scene, so the new manager is
    // fetched afresh and those pointers are not used after the reload.
    GameManager* fresh = GameManager::Instance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->snakeOverride);
    EXPECT_EQ(fresh->PlayerAt(0)->currentPosition, 0);
    EXPECT_EQ(fresh->currentPlayer, 0);
}
