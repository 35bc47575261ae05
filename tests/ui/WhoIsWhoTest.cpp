#include <gtest/gtest.h>

#include <string>

#include "../game/MatchHarness.h"
#include "effects/NotifyEffect.h"
#include "engine/Image.h"

// Who is who, as the screens say it: the results name each player as their
// card does, and a pop-up about someone else's move says whose it was.
namespace {

MatchOptions Options(int players, int playMode) {
    MatchOptions o;
    o.players = players;
    o.playMode = playMode;
    return o;
}

std::string Text(engine::GameObject* o, const char* child) {
    engine::GameObject* c = o ? o->FindChild(child) : nullptr;
    auto* t = c ? c->GetComponent<engine::Text>() : nullptr;
    return t ? t->text : "<none>";
}

struct Popup {
    NotifyEffect* effect;
    explicit Popup(MatchHarness& m) : effect(m.engine.Find("NotifyEffect")->GetComponent<NotifyEffect>()) {}
    std::string Says() const { return effect->t->text; }
    // The name on the pop-up's tag, or "" when the tag is not shown.
    std::string About() const {
        return effect->about->gameObject->ActiveInHierarchy() ? effect->about->text : std::string();
    }
    bool TagShown() const { return effect->about->gameObject->ActiveSelf(); }
};

}  // namespace

TEST(WhoIsWho, TheResultsNameEachPlayerAsTheirCardDoesBesideTheNumberTheHeadlineUses) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        MatchHarness m(Options(4, mode));
        // The cards, as the match named them.
        std::string card[4];
        for (int i = 0; i < 4; ++i) card[i] = m.ui->playerNames[i]->text;
        if (mode == 0) EXPECT_EQ(card[3], "Bot 3");
        // Player 4 finishes first, then 2, then 1; player 3 is left on the board.
        for (int n : {4, 2, 1}) m.gm->PlayerTurnComplete(n);
        m.Advance(2);
        ASSERT_TRUE(m.ui->gameOverPanel->ActiveSelf());
        EXPECT_EQ(m.ui->playerWinTracker->text, "Player 4 won!");
        const int order[4] = {4, 2, 1, 3};
        for (int k = 0; k < 4; ++k) {
            engine::GameObject* row = m.ui->playerUISprites[k]->gameObject;
            EXPECT_EQ(Text(row, "Name"), card[order[k] - 1]) << "row " << k;
            EXPECT_EQ(Text(row, "Number"), "Player " + std::to_string(order[k])) << "row " << k;
        }
        // The winner's row reads as the winner's card does.
        EXPECT_EQ(Text(m.ui->playerUISprites[0]->gameObject, "Name"), card[3]);
        // At the end it is nobody's turn.
        for (int i = 0; i < 4; ++i)
            EXPECT_NE(m.ui->allPlayers[i]->GetComponent<engine::Image>()->color, m.ui->activePlayer) << i;
    }
}

TEST(WhoIsWho, APopupAboutABotsMoveNamesTheBotAndOneAboutThePlayersOwnDoesNot) {
    MatchHarness m(Options(2, 0));
    Popup popup(m);
    // The person climbs from 22 to the snake's head on 25.
    m.Place(0, 22);
    m.RollAndSettle(3);
    EXPECT_EQ(popup.Says(), "Oops! The Square Snake has gulped you");
    EXPECT_EQ(popup.About(), "") << "the player at the device is the \"you\"";
    EXPECT_FALSE(popup.TagShown());
    // The bot walks from 6 onto the head on 9.
    ASSERT_EQ(m.gm->currentPlayer, 1);
    m.Place(1, 6);
    m.dice->forcedFaces.push_back(3);
    m.Advance(8);
    EXPECT_EQ(m.P(1).currentPosition, 2);
    EXPECT_EQ(popup.Says(), "Oops! The Square Snake has gulped you");
    EXPECT_EQ(popup.About(), "Bot 2");
    EXPECT_TRUE(popup.TagShown());
}

TEST(WhoIsWho, PassingOneDeviceEveryPopupSaysWhoseMoveItWas) {
    MatchHarness m(Options(2, 1));
    Popup popup(m);
    m.RollAndSettle(6);
    EXPECT_EQ(popup.Says(), "It's a six! You get an extra chance!");
    EXPECT_EQ(popup.About(), m.ui->playerNames[0]->text);
    EXPECT_EQ(popup.About(), "Ann");
    m.RollAndSettle(1);  // the six's extra roll: 6 + 1 = 7, no snake or ladder there
    ASSERT_EQ(m.gm->currentPlayer, 1);
    m.Place(1, 1);
    m.RollAndSettle(2);  // a ladder's foot on 3
    EXPECT_EQ(popup.Says(), "Yay! You have climbed the Prime Ladder");
    EXPECT_EQ(popup.About(), m.ui->playerNames[1]->text);
}
