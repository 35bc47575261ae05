#pragma once

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

// The music object "BackgroundMusic": a looping source of the music, kept
// across scene loads by DontDestroyObject and switched on exactly when the
// "Music" preference is 1. Where one exists already (a survivor from an
// earlier scene), that one is returned, given the loop if it has no clip, and
// nothing is built, so every scene that wants music (the menu, the match,
// which may be opened first) may call this.
engine::GameObject* BuildBackgroundMusic(engine::Engine& e);
