#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "game/MatchTickets.h"

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

// Lays tickets on random board squares when its object starts, and collects
// the tickets lying on a square a token has come to.
class TicketScatterer : public MatchTickets {
public:
    // The object name tickets fly to and collectors look up (spelled so on purpose).
    static constexpr const char* ObjectName = MatchTickets::ObjectName;
    static constexpr const char* HolderName = "TicketsHolder";
    // Squares 1 and 100 never get a ticket: the draw is from [2, 100).
    static constexpr int FirstTicketSquare = 2;
    static constexpr int EndTicketSquare = 100;
    // Where a ticket lies relative to its square's centre.
    static constexpr float TicketDropY = 0.17f;
    static constexpr float TicketZ = -3.5f;

    // One element per ticket: the square it lies on. The configured values
    // only matter as the value a fresh draw must differ from.
    std::vector<int> tickets;
    // The name of the registered template each ticket is made from (it
    // carries a Tickets behaviour and a SpriteRenderer); empty: the squares
    // are drawn, but no ticket is made.
    std::string ticketObject;
    // The placed tickets; element i lies on tickets[i]. Null where the square
    // or the template was missing.
    std::vector<engine::Ref<engine::GameObject>> availableTickets;
    // Where the world shows the ticket balance, the goal of collected
    // tickets; empty (or false): the scatterer stays where it was put. Asked
    // again after every layout of the screen (a turned phone, a resized
    // window), so tickets fly to the balance where it is drawn now.
    std::function<bool(engine::Vec2& at)> balanceSeenAt;

    void Start() override;
    void OnDestroy() override;

    // Draws a square for every slot, then places the tickets.
    void GenerateRandomTickets();
    // Places a ticket for every slot on the square it names.
    void SpawnRandomTickets();
    // Begins the collection of every ticket on square pos that is not yet
    // collected; returns how many began.
    int CollectableTicket(int pos) override;

    // What the end of a token's walk calls: collects on square pos through the
    // scene's scatterer, if the scene has one. Returns how many tickets began
    // their collection.
    static int CollectAt(engine::Engine& engine, int pos);

    // Moves the scatterer to where balanceSeenAt says. Its tickets are its
    // children: each keeps its place in the world (on its square, or where
    // its flight has brought it) and heads for the new place from there.
    void FollowBalance();

private:
    int layoutListener = 0;
};
