#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "game/GameManager.h"

class Board;

namespace engine {
class Engine;
}  // namespace engine

// Plays bot-only matches through the real match code: the person's slot of a
// single-player match is flagged as a bot too, nothing else differs. Game
// time is fast-forwarded straight to the next due step (with frames of
// frameStep while the die tumbles, in a presented run).
// The matches share one engine. Between them the match scene is reset: it
// is reloaded, and everything the match changes (the controller, the die,
// the tokens, the tickets) is made afresh, while the squares stay; the
// random source is seeded with the match's seed when its scene loads, so a
// match comes out the same whatever ran before it. Preferences stay in
// memory and no log sink is installed. Nobody watches or hears the matches:
// the scene holds only what the rules need (no HUD, pop-ups, characters,
// sound or analytics), what only moves the picture goes straight to its end,
// the die's tumble runs no frames and a walk waits once for all its steps;
// the match comes out as a watched one does, in fewer frames.
class MatchSimulator {
public:
    struct Options {
        int players = 2;
        GameManager::GameMode mode = GameManager::GameMode::Normal;
        std::shared_ptr<const Board> board;  // null: the shipped board
        double frameStep = 0.25;
        // A match still running after this much game time is given up.
        double timeLimitSeconds = 6 * 3600;
        // Plays every sound, clip, glide and hop as a watched match does
        // (slower; for checking that they change nothing).
        bool presented = false;
    };

    struct SlotRecord {
        int slot = 0;
        int turns = 0;   // turns it played: from the die becoming its until the turn passed
        int rolls = 0;
        int rank = 0;    // finishing rank; the token left on the board takes the last
        int bites = 0;
        int climbs = 0;
    };

    struct MatchRecord {
        std::uint64_t seed = 0;
        bool finished = false;
        double gameSeconds = 0;
        std::uint64_t frames = 0;  // frames the engine ran for it
        std::vector<SlotRecord> slots;
    };

    explicit MatchSimulator(Options options);
    ~MatchSimulator();
    MatchSimulator(const MatchSimulator&) = delete;
    MatchSimulator& operator=(const MatchSimulator&) = delete;

    MatchRecord Play(std::uint64_t seed);

private:
    Options options;
    std::unique_ptr<engine::Engine> engine;
};
