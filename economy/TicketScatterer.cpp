/*
 * Draws a board square for each ticket slot at start, places a ticket object on it as a child of
 * the scatterer, and later begins collection by square number. tickets and availableTickets run in
 * parallel, so index i means the same ticket in both. The scatterer's own position is the goal
 * collected tickets glide towards, so Start moves it under the balance before any ticket exists
 * and a layout listener keeps it there.
 */
#include "economy/TicketScatterer.h"

#include <cmath>
#include <string>
#include <utility>

#include "economy/Tickets.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Random.h"

using engine::Log;

void TicketScatterer::Start() {
    if (balanceSeenAt) {
        FollowBalance();
        layoutListener = GetEngine().AddLayoutListener([this] { FollowBalance(); });
    }
    GenerateRandomTickets();
}

// The listener captures this, so it has to be removed before the component goes away.
void TicketScatterer::OnDestroy() {
    if (layoutListener) GetEngine().RemoveLayoutListener(layoutListener);
    layoutListener = 0;
}

void TicketScatterer::FollowBalance() {
    engine::Vec2 at;
    if (!balanceSeenAt || !balanceSeenAt(at)) return;
    engine::Vec3 now = transform->Position();
    if (std::fabs(at.x - now.x) < 1e-4f && std::fabs(at.y - now.y) < 1e-4f) return;
    // Children move with their parent, so their world positions are saved before the move and
    // written back after it. Without this, a shift of 1 unit would drag each waiting ticket 1 unit
    // off its square.
    std::vector<std::pair<engine::Transform*, engine::Vec3>> kept;
    for (auto& child : gameObject->Children()) kept.emplace_back(&child->transform, child->transform.Position());
    transform->SetPosition({at.x, at.y, now.z});
    for (auto& [t, world] : kept) t->SetPosition(world);
}

void TicketScatterer::GenerateRandomTickets() {
    engine::Random& random = GetRandom();
    for (int& square : tickets) {
        // Only the slot's own previous value is excluded, so two slots may share a square. A
        // redraw takes an extra number from the random sequence.
        int drawn = random.Range(FirstTicketSquare, EndTicketSquare);
        while (drawn == square) drawn = random.Range(FirstTicketSquare, EndTicketSquare);
        square = drawn;
    }
    SpawnRandomTickets();
}

void TicketScatterer::SpawnRandomTickets() {
    engine::Engine& e = GetEngine();
    if (availableTickets.size() < tickets.size()) availableTickets.resize(tickets.size());
    if (ticketObject.empty()) return;
    for (size_t i = 0; i < tickets.size(); ++i) {
        engine::GameObject* square = e.Find(std::to_string(tickets[i]));
        if (!square) {
            Log::Warning("TicketScatterer: no square '", tickets[i], "' for ticket ", i, "; it is not placed");
            availableTickets[i] = nullptr;
            continue;
        }
        engine::Vec3 at = square->transform.Position();
        engine::GameObject* ticket = e.Instantiate(ticketObject, {at.x, at.y - TicketDropY, TicketZ}, 0);
        if (ticket) ticket->SetParent(gameObject, true);
        availableTickets[i] = ticket;
    }
}

int TicketScatterer::CollectableTicket(int pos) {
    int begun = 0;
    for (size_t i = 0; i < tickets.size() && i < availableTickets.size(); ++i) {
        if (tickets[i] != pos) continue;
        engine::GameObject* ticket = availableTickets[i].Get();
        Tickets* t = ticket ? ticket->GetComponent<Tickets>() : nullptr;
        // CollectionBegun covers the 0.2 s lift during which isCollected is still false. Two
        // waiting tickets on one square give a result of 2.
        if (!t || t->isCollected || t->CollectionBegun()) continue;
        t->CollectTicket();
        ++begun;
    }
    return begun;
}

int TicketScatterer::CollectAt(engine::Engine& engine, int pos) { return MatchTickets::CollectAt(engine, pos); }
