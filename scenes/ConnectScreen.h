#pragma once

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

class ConnectScene;
class UIManager;

// Fills the match scene's connection layer: the stored name, the chosen
// rule set and size, the three ways into a room (a random one, a new one
// under a short code, the one of a typed code), the room code shown large
// with a copy control, a status line and a back control; and builds the
// small overlay that covers the board while a dropped link is restored.
void BuildConnectScreen(engine::Engine& e, ConnectScene& screen, engine::GameObject* connectCanvas,
                        UIManager* ui);
