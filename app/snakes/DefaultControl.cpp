#include "app/snakes/DefaultControl.h"

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Selectable.h"
#include "engine/render/KeyboardNavigator.h"

engine::Selectable* DefaultControl(const engine::Engine& engine) {
    // Per scene, the candidates in order of preference; the first that can be
    // operated and is not covered wins (a prompt's OK over the form behind it).
    static const std::vector<std::pair<std::string, std::vector<std::string>>> table = {
        // The results have no default: the key that rolls must not start the
        // next match; Tab chooses "Play again" or "Main menu" there.
        {"SampleScene", {"Dice", "StayButton", "DeclineButton", "ResumeButton", "OkButton"}},
        {"EnterName", {"OkButton", "ConfirmButton"}},
        {"Tutorial", {"Dice", "NextButton"}},
        {"MainMenu", {"PlayButton"}},
    };
    // A card laid over any screen (a house ad, a services screen) is closed first.
    for (engine::GameObject* o : engine.FindAll("CloseButton"))
        if (auto* s = o->GetComponent<engine::Selectable>())
            if (engine::render::KeyboardNavigator::Reachable(engine, *s)) return s;
    for (const auto& [scene, names] : table) {
        if (scene != engine.ActiveScene()) continue;
        engine::Selectable* waiting = nullptr;
        for (const std::string& name : names)
            for (engine::GameObject* o : engine.FindAll(name))
                if (auto* s = o->GetComponent<engine::Selectable>()) {
                    if (engine::render::KeyboardNavigator::Reachable(engine, *s)) return s;
                    if (!waiting) waiting = s;
                }
        // The default exists but cannot be operated yet: Enter waits for it
        // rather than pressing something else.
        return waiting;
    }
    return nullptr;
}
