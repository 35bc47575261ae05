#include <gtest/gtest.h>

#include <algorithm>

#include "MatchHarness.h"
#include "economy/TicketScatterer.h"

namespace {

// Puts the current token a few squares short of the first ticket and has it
// roll exactly onto it (a person taps, a bot rolls by itself); returns the
// balance 2 s after the walk ended.
int BalanceAfterWalkOntoATicket(MatchHarness& m) {
    auto* scatterer = m.engine.Find(TicketScatterer::ObjectName)->GetComponent<TicketScatterer>();
    int square = scatterer->tickets.at(0);
    int steps = std::min(3, square);
    m.AdvanceUntilRollable();
    int slot = m.gm->currentPlayer;
    Player& token = m.P(slot);
    m.Place(slot, square - steps);
    if (token.isBot) {
        m.dice->forcedFaces.push_back(steps);
        m.Advance(1.0);  // the bot's roll begins 1 s after the die is ready
    } else {
        EXPECT_TRUE(m.Roll(steps));
    }
    m.Advance(2.0 + 0.5 * (steps - 1) + 0.1);
    // The walk ended on the ticket's square (a snake or ladder there moves it on afterwards).
    EXPECT_EQ(token.steps, 0);
    m.Advance(2.0);
    return m.engine.Prefs().GetInt(PrefKeys::Tickets, 0);
}

}  // namespace

TEST(TicketCollection, APersonsTokenCollectsTheTicketWhereItsWalkEnds) {
    MatchHarness m;  // pass-and-play: every slot is a person
    EXPECT_GE(BalanceAfterWalkOntoATicket(m), 1);
}

TEST(TicketCollection, ABotsTokenLeavesTheTicketsLying) {
    MatchHarness m;
    m.P(0).isBot = true;
    m.P(1).isBot = true;
    EXPECT_EQ(BalanceAfterWalkOntoATicket(m), 0);
}
