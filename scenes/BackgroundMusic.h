#pragma once

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

// The music object "BackgroundMusic": a looping source of the menu music,
// kept across scene loads by DontDestroyObject. Where one survives from an
// earlier scene, that one is returned and nothing is built, so every scene
// that wants music may call this.
engine::GameObject* BuildBackgroundMusic(engine::Engine& e);
