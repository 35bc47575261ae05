#pragma once
#include <vector>

#include "engine/Math.h"

namespace engine {

class Engine;
class GameObject;

// Every object of the UI layers in draw order (back to front): layers by
// sorting order, then depth-first within a layer.
std::vector<GameObject*> UiDrawOrder(const Engine& engine);
// The topmost object whose graphic is a raycast target and contains the
// point, or null. A panel's background therefore takes the taps meant for
// whatever lies beneath it.
GameObject* UiRaycast(const Engine& engine, Vec2 point);

}  // namespace engine
