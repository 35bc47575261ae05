#pragma once
#include <string>

#include "engine/Component.h"

namespace engine {
class GameObject;
class Text;
}  // namespace engine

// What the match shows on its head-up display. The match owns this interface
// and calls only it; the HUD (UIManager, one layer up) implements it, and the
// scene builder hands it to the match as GameManager::uiManager. Slots are
// 0-based; a parameter named playerNumber is 1-based.
class MatchDisplay : public engine::Component {
public:
    // Marks whose turn it is.
    virtual void SetCurrentPlayerChance(int currentPlayer) = 0;
    virtual void UpdatePlayerPosition(int playerIndex, int playerPosition) = 0;
    // The online turn timer's seconds left; offline there is no turn timer.
    virtual void UpdateUITimer(int timer) = 0;
    virtual void DisableTimer() = 0;
    virtual void PauseGame(bool paused) = 0;
    virtual void RefreshUIStats() = 0;
    virtual void AssignPlayerRank(int playerNumber) = 0;
    virtual void ShowGameOverScreen() = 0;
    virtual void ShowMultiplayerGameOverScreen() = 0;
    // The badge that says snakes are harmless for the rest of the match.
    virtual void ShowSnakeShield() = 0;
    // A roll past the finish in Normal: which exact roll is needed.
    virtual void ShowExactRollNeeded(int needed) = 0;
    // A slot's entry on the HUD (it has a child "Position" with a text
    // label), or null when the HUD has none for it.
    virtual engine::GameObject* PlayerEntry(int slot) const = 0;
    // The label showing a slot's name, or null.
    virtual engine::Text* PlayerName(int slot) const = 0;
    // The notice line under the board; withSquares adds the squares' caption
    // beside it. An empty line with no caption blanks both.
    virtual void ShowNotice(std::string line, bool withSquares) = 0;
};
