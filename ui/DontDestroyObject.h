#pragma once
#include "engine/Component.h"
#include "engine/Object.h"

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

// Keeps one copy of its object alive across scene loads: the first one to
// wake survives, every later copy removes itself. Used for the music object,
// which each menu visit builds again.
class DontDestroyObject : public engine::Component {
public:
    // The surviving copy of this engine's run, or null before the first.
    // Kept per engine, so two engines in one process (two devices in a test)
    // each keep their own.
    static engine::GameObject* Instance(const engine::Engine& engine);

    // Decided when the object wakes rather than when it starts: a copy that
    // is going must not first start its music for a frame.
    void Awake() override;
};
