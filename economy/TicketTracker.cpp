/*
 * Keeps the ticket balance in the stored preferences and mirrors it in currentTickets and the
 * label. A transaction reads the stored value afresh, checks or caps the result, saves it, and
 * only then shows it.
 */
#include "economy/TicketTracker.h"

#include <cstdint>
#include <string>

#include "engine/Animation.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "engine/Text.h"
#include "game/PrefKeys.h"

using engine::Log;

void TicketTracker::Start() { RefreshTicketCount(); }

void TicketTracker::RefreshTicketCount() {
    currentTickets = Prefs().GetInt(PrefKeys::Tickets, 0);
    if (ticketDisplay) ticketDisplay->text = std::to_string(currentTickets);
}

bool TicketTracker::TicketTransaction(int amount) {
    engine::Preferences& prefs = Prefs();
    const int balance = prefs.GetInt(PrefKeys::Tickets, 0);
    currentTickets = balance;
    // Wide arithmetic: neither the largest debit nor a credit near the top
    // may overflow on its way to the comparison.
    const std::int64_t b = balance;
    const std::int64_t a = amount;
    if (a <= 0) {
        // With a balance of 3, an amount of -5 is refused because 3 < 5, while -3 passes and
        // leaves 0. An amount of 0 also passes and writes the same balance back.
        if (b < -a) {
            Log::Print("Tickets not available");
            if (notifyLowTickets) notifyLowTickets->Play();
            return false;
        }
        Log::Print("sufficient balance");
    }
    std::int64_t next = b + a;
    if (next > MaxTickets) {
        // Reaching the cap is not a failure: the capped balance is saved and the call can still
        // return true.
        Log::Warning("TicketTracker: the balance stops at ", MaxTickets, "; ", next - MaxTickets,
                     " ticket(s) could not be added");
        next = MaxTickets;
    }
    if (!prefs.SetInt(PrefKeys::Tickets, static_cast<std::int32_t>(next))) {
        Log::Error("TicketTracker: the new balance ", next, " could not be saved; the balance stays ", balance);
        // Reading again puts the stored balance, not the unsaved one, in currentTickets and the
        // label.
        RefreshTicketCount();
        return false;
    }
    currentTickets = static_cast<int>(next);
    RefreshTicketCount();
    return true;
}
