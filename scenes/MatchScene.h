#pragma once
#include <memory>

namespace engine {
class Engine;
}  // namespace engine

class Board;

// "SampleScene": the match. Registers the scene with the shipped board, or
// with the given one (a custom board file for the simulator or a test).
void RegisterSampleScene(engine::Engine& e);
void RegisterSampleScene(engine::Engine& e, std::shared_ptr<const Board> board);

// Builds the match scene's objects in the current scene; what the registered
// scene runs. Exposed for tests that build it inside a scene of their own.
void BuildMatchScene(engine::Engine& e, const Board& board);
