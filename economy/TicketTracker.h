#pragma once
#include <cstdint>

#include "engine/Component.h"

namespace engine {
class Animation;
class Text;
}  // namespace engine

// The ticket balance: reads it from the stored preferences, shows it, and
// credits or debits it.
//
// Every transaction is one read of the stored balance and at most one write
// back, within the call, so two trackers (or anything else that stored a new
// balance meanwhile) never overwrite each other's credits. The write goes
// through the preferences' atomic store: after a crash the balance is either
// the old one or the new one, never a mix.
class TicketTracker : public engine::Component {
public:
    // The balance as last read or written.
    int currentTickets = 0;
    engine::Text* ticketDisplay = nullptr;
    // Plays its default clip when a debit is refused.
    engine::Animation* notifyLowTickets = nullptr;

    void Start() override;

    // Reads the stored balance (0 when none is stored) and shows it.
    void RefreshTicketCount();
    // A credit (amount > 0) or a debit (amount <= 0). A debit the balance
    // cannot cover is refused with the low-ticket notice. A credit that would
    // pass the largest 32-bit balance stops there. Returns false when the
    // debit was refused or the new balance could not be saved; in both cases
    // the stored balance is unchanged and currentTickets equals it.
    bool TicketTransaction(int amount);

    static constexpr std::int32_t MaxTickets = INT32_MAX;
};
