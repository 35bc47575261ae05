#pragma once
#include <memory>

namespace engine {
class Engine;
}  // namespace engine

class Board;

// How a match scene is built.
struct MatchSceneOptions {
    // False for a match nobody watches or hears (the simulator): no sound or
    // music is made and nothing is read from disk for it. The match itself
    // runs exactly as when heard, to the frame.
    bool heard = true;
    // False for a match nobody sees either: only what the rules need is
    // built (the match controller, the die, the tokens, the squares and the
    // draw of the tickets' squares), with no HUD, pop-ups, characters, sound,
    // analytics or online layer. A reload of such a scene keeps its squares.
    // The match runs as a seen one does: every random draw and every wait of
    // the rules is the same.
    bool seen = true;
};

// "SampleScene": the match. Registers the scene with the shipped board, or
// with the given one (a custom board file for the simulator or a test).
void RegisterSampleScene(engine::Engine& e);
void RegisterSampleScene(engine::Engine& e, std::shared_ptr<const Board> board, MatchSceneOptions options = {});

// Builds the match scene's objects in the current scene; what the registered
// scene runs. Exposed for tests that build it inside a scene of their own.
void BuildMatchScene(engine::Engine& e, const Board& board, MatchSceneOptions options = {});
