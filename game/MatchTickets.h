#pragma once
#include "engine/Component.h"
#include "engine/Engine.h"

// The tickets lying on the board, as the match sees them: a person's token
// that comes to rest on a square collects what lies there. The ticket
// scatterer (one layer up) implements it as the scene object named ObjectName.
class MatchTickets : public engine::Component {
public:
    static constexpr const char* ObjectName = "TicketScatterrer";

    // Begins the collection of every ticket on square pos not yet collected;
    // returns how many began.
    virtual int CollectableTicket(int pos) = 0;

    // The same through the scene's scatterer; a scene without one collects nothing.
    static int CollectAt(engine::Engine& engine, int pos) {
        engine::GameObject* o = engine.Find(ObjectName);
        MatchTickets* tickets = o ? o->GetComponent<MatchTickets>() : nullptr;
        return tickets ? tickets->CollectableTicket(pos) : 0;
    }
};
