#pragma once

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

class TicketTracker;

// Scene content of the ticket economy, for the scenes that show it.
namespace economy {

// Tickets laid on the board of one match.
constexpr int DefaultTicketCount = 5;

// The match HUD's ticket counter: the object "TicketsHolder" in the top-right
// corner of hudCanvas's safe area (in a filling "TicketsArea" of its own, made
// last so it shows over the panels), with a TicketTracker, its balance
// label "Count" and the low-ticket notice "LowTicketsNotice" (an Animation
// whose default clip shows it for a moment).
engine::GameObject* BuildTicketsHolder(engine::Engine& engine, engine::GameObject* hudCanvas);

// The object "TicketScatterrer" with ticketCount ticket slots and the ticket
// template "Ticket" (a world SpriteRenderer "ui/ticket" with a Tickets
// behaviour). It stands where the HUD counter is seen, and moves with it when
// the screen changes shape, so collected tickets fly into it: build it after
// the squares "1".."100", the "MainCamera" and the holder exist (without them
// it takes the match camera's usual place).
// Unlaid (a match nobody watches or plays by hand), the squares are still
// drawn as the match starts, since the draw is part of the match's random
// sequence, but no ticket is made.
engine::GameObject* BuildTicketScatterer(engine::Engine& engine, int ticketCount = DefaultTicketCount,
                                         bool laid = true);

// A ticket balance for a menu: icon, balance label and low-ticket notice under
// parent (centred on it; move the returned tracker's object to place it).
TicketTracker* BuildTicketBalance(engine::Engine& engine, engine::GameObject* parent);

}  // namespace economy
