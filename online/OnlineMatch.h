#pragma once
#include <functional>

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

namespace online {

// The match scene's online parts, for the scene builder: the room manager,
// the room protocol and the room's objects go on the online room manager
// object (inactive outside online play); the templates the room creates
// its objects from are registered with the engine.
void AddOnlineComponents(engine::GameObject& multiplayerManager);

// "red", "yellow", "blue", "green": a token of slot 0..3 as fillToken builds
// it, with its network view; "MTT": the turn tracker.
void RegisterRoomTemplates(engine::Engine& e, const std::function<void(engine::GameObject&, int slot)>& fillToken);

}  // namespace online
