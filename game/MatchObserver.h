#pragma once

// Receives the moments of a match that a screen cannot show afterwards: who
// got the die, who rolled, who was bitten or climbed. The simulator and the
// tests count with it; the rules never depend on it. Slots are 0-based.
class MatchObserver {
public:
    virtual ~MatchObserver() = default;
    // The die became this slot's (the match start gives slot 0 the first turn).
    virtual void TurnBegan(int slot) {}
    // A roll was accepted and the die began to tumble.
    virtual void RollStarted(int slot) {}
    virtual void SnakeBitten(int slot, int snakeIndex) {}
    virtual void LadderClimbed(int slot, int ladderIndex) {}
    // The result screen was asked for.
    virtual void MatchEnded() {}
};
