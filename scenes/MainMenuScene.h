#pragma once

namespace engine {
class Engine;
}

// "MainMenu": rule set, way of playing, number of players, sound, music and
// snake settings, credits, and the ways into a match or the tutorial.
void RegisterMainMenuScene(engine::Engine& e);
