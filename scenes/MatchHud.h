#pragma once
#include <string>
#include <vector>

#include "engine/Math.h"

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

class DiceController;
class GameManager;
class UIManager;

// The match's screen layer: the HUD entries, the notifier strip, the die, the
// buttons and every panel, wired to the UIManager and the die it creates.
struct MatchHud {
    engine::GameObject* canvas = nullptr;
    engine::GameObject* connectCanvas = nullptr;
    engine::GameObject* tutorialHand = nullptr;
    UIManager* uiManager = nullptr;
    DiceController* dice = nullptr;

    // Slot colours and pictures, shared with the board's tokens.
    static const char* TokenSprite(int slot);
    static engine::Color TokenColor(int slot);
    // The die's faces, 1 to 6.
    static std::vector<std::string> DieFaces();
};

// Creates the layers; the match controller is reached through `gm` by the
// buttons (pause, restart, tutorial).
MatchHud BuildMatchHud(engine::Engine& e, GameManager& gm);
