/*
 * Plays one whole single-player match and checks it through what the HUD shows. The queued faces
 * drive both players, the test taps the die for the person, and the loop samples the labels and
 * notices every 0.1 seconds. Those samples are compared afterwards with the full expected
 * sequences, so a skipped square shows up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../game/MatchHarness.h"
#include "engine/Image.h"
#include "engine/UiRaycast.h"

namespace {

// Appends a label's text when it changes.
void Track(std::vector<std::string>& seen, const std::string& now) {
    // Dropping equal neighbours leaves one entry per change, however often a label is sampled.
    if (seen.empty() || seen.back() != now) seen.push_back(now);
}

// Both ends are included: Squares(1, 3) gives 1, 2, 3.
std::vector<std::string> Squares(int from, int to) {
    std::vector<std::string> out;
    for (int n = from; n <= to; ++n) out.push_back(std::to_string(n));
    return out;
}

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

// A single-player match on the shipped board, every roll scripted: the person
// taps the die on screen, the bot rolls by itself. Checked on what the HUD shows.
TEST(UIManagerMatch, AScriptedMatchRunsFromTheFirstRollToTheResultScreen) {
    MatchOptions o;
    o.playMode = 0;
    MatchHarness m(o);
    // Person 3 (ladder 3 -> 22), 3 (snake 25 -> 12); bot 5; person 6, 1 (ladder 19 -> 38),
    // 5 (ladder 43 -> 63), 6, 2 (ladder 71 -> 91), 4; bot 4 (snake 9 -> 2); person 6: 95 -> 101.
    for (int face : {3, 3, 5, 6, 1, 5, 6, 2, 4, 4, 6}) m.dice->forcedFaces.push_back(face);

    EXPECT_EQ(m.ui->playerNames[0]->text, "Ann");
    EXPECT_EQ(m.ui->playerNames[1]->text, "Bot 2");
    EXPECT_FALSE(m.ui->allPlayers[2]->ActiveSelf());
    EXPECT_TRUE(m.gm->tutorialHand->ActiveSelf());

    m.Advance(7.5);  // the die has slid into view
    const engine::Vec2 die{0, -960 + DiceController::ShownPosition.y};
    std::vector<std::string> labels0, labels1, notices;
    int taps = 0;
    // The limit of 4000 passes, 400 seconds, ends a match that hangs.
    for (int i = 0; i < 4000 && !m.ui->gameOverPanel->ActiveSelf(); ++i) {
        bool personsTurn = m.gm->currentPlayer == 0;
        // Tapping only when a roll can start makes one tap one roll, which the count of 9 relies
        // on: 11 faces less the bot's 2.
        if (personsTurn && m.dice->canRoll && !m.dice->isRolling && !m.gm->AnyTokenHasStepsLeft()) {
            ASSERT_EQ(engine::UiRaycast(m.engine, die), m.dice->gameObject);
            m.engine.GetInput().PushTap(die);
            ++taps;
        }
        m.Advance(0.1);
        Track(labels0, m.Label(0, "Position"));
        Track(labels1, m.Label(1, "Position"));
        if (!m.ui->notifierText->text.empty()) Track(notices, m.ui->notifierText->text);
        ASSERT_NE(m.Label(0, "Position"), "101");
        ASSERT_NE(m.Label(1, "Position"), "101");
    }
    ASSERT_TRUE(m.ui->gameOverPanel->ActiveSelf());
    EXPECT_TRUE(m.dice->forcedFaces.empty()) << "every scripted roll was used";
    EXPECT_EQ(taps, 9);
    EXPECT_FALSE(m.gm->tutorialHand->ActiveSelf()) << "the first roll put the hint away";

    // 100 is followed directly by #1, as the finish square 101 must not reach the label.
    EXPECT_EQ(labels0, Join({{"0"}, Squares(1, 3), {"22"}, Squares(23, 25), {"12"}, Squares(13, 19), {"38"},
                             Squares(39, 43), {"63"}, Squares(64, 71), {"91"}, Squares(92, 100), {"#1"}}));
    EXPECT_EQ(labels1, Join({{"0"}, Squares(1, 9), {"2"}, {"#2"}}));
    EXPECT_EQ(notices, (std::vector<std::string>{"3 ---> 22", "25 = 12", "19 ---> 38", "43 ---> 63", "71 ---> 91",
                                                 "9 = 2"}));

    // The result screen.
    EXPECT_EQ(m.ui->playerWinTracker->text, "Player 1 won!");
    // The index is the place and the value the player's number; 0 marks a place not taken.
    EXPECT_EQ(m.ui->playerRank, (std::vector<std::int32_t>{1, 2, 0, 0}));
    EXPECT_EQ(m.ui->playerUISprites[0]->sprite, "token/red");
    EXPECT_EQ(m.ui->playerUISprites[1]->sprite, "token/yellow");
    EXPECT_TRUE(m.ui->playerUISprites[1]->gameObject->ActiveInHierarchy());
    EXPECT_FALSE(m.ui->playerUISprites[2]->gameObject->ActiveSelf());
    EXPECT_FALSE(m.ui->playerUISprites[3]->gameObject->ActiveSelf());
    EXPECT_FALSE(m.ui->lostPlayerTracker->ActiveSelf());
    EXPECT_TRUE(m.gm->gameOver);
    EXPECT_EQ(m.dice->spriteRenderer->sprite, "dice/face6");
    // The finished player's entry shows it; the results take the taps from here on.
    EXPECT_EQ(m.ui->allPlayers[0]->GetComponent<engine::Image>()->color, m.ui->completePlayer);
    engine::GameObject* hit = engine::UiRaycast(m.engine, die);
    ASSERT_NE(hit, nullptr);
    bool underResults = false;
    // The object hit may be a child of the panel, so its parents are searched as well.
    for (engine::GameObject* o = hit; o; o = o->Parent()) underResults = underResults || o == m.ui->gameOverPanel;
    EXPECT_TRUE(underResults);
}
