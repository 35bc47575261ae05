#pragma once

namespace engine {
class Engine;
}

// "Startup": the first scene. It holds the objects that live for the whole
// run (the settings store, the advertising manager, the analytics front)
// and moves on at once to "EnterName" or "MainMenu".
void RegisterStartupScene(engine::Engine& e);
