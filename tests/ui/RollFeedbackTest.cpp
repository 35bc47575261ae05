#include <gtest/gtest.h>

#include <string>

#include "../game/MatchHarness.h"

// What a player is told when a roll in Normal would carry the token past the finish.
namespace {

struct Notice {
    MatchHarness& m;
    bool Shown() const {
        engine::GameObject* strip = m.engine.FindIncludingInactive("Notifier");
        return strip && strip->ActiveInHierarchy();
    }
    std::string First() const { return m.ui->notifierText->text; }
    std::string Second() const { return m.ui->squareText->text; }
};

}  // namespace

TEST(RollFeedback, AVoidRollSaysTheExactRollIsNeededAndWhichOneThenGoes) {
    struct Case {
        int square, face;
        const char* second;
        bool turnPasses;
    } cases[] = {
        {98, 5, "A 3 reaches the finish", true},
        {100, 2, "Only a 1 reaches the finish", true},
        {97, 6, "A 4 reaches the finish", false},  // a six keeps the turn, even a void one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.square);
        MatchHarness m;  // Normal rules, two people on one device
        Notice notice{m};
        m.Place(0, c.square);
        ASSERT_TRUE(m.AdvanceUntilRollable());
        ASSERT_TRUE(m.Roll(c.face));
        m.Advance(2.1);  // the tumble ends
        EXPECT_EQ(m.P(0).currentPosition, c.square) << "the void roll moves nothing";
        EXPECT_TRUE(notice.Shown());
        EXPECT_EQ(notice.First(), "Exact roll needed");
        EXPECT_EQ(notice.Second(), c.second);
        EXPECT_EQ(m.gm->currentPlayer, c.turnPasses ? 1 : 0);
        m.Advance(2.5);
        EXPECT_FALSE(notice.Shown()) << "the notice goes again";
        EXPECT_EQ(notice.First(), "");
    }
}

TEST(RollFeedback, AnExactRollFinishesWithoutTheNotice) {
    MatchHarness m;
    Notice notice{m};
    m.Place(0, 98);
    ASSERT_TRUE(m.AdvanceUntilRollable());
    ASSERT_TRUE(m.Roll(3));
    m.Advance(2.1);
    EXPECT_NE(notice.First(), "Exact roll needed");
    m.Advance(5);
    EXPECT_TRUE(m.P(0).isComplete);
}
