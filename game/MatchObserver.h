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
    // The slot took the next finishing rank (the first call rank 1, and so
    // on; the token left on the board takes the last as the match ends).
    virtual void Ranked(int slot) {}
    // The result screen was asked for.
    virtual void MatchEnded() {}
};
