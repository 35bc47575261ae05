#pragma once
#include <string>
#include <vector>

namespace engine {
class Engine;
}

// "Tutorial": fourteen steps over a picture of the board, then the match.
void RegisterTutorialScene(engine::Engine& e);

// The instruction of each step, 0 to 13.
const std::vector<std::string>& TutorialInstructions();
