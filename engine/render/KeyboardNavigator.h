#pragma once
#include <functional>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"

namespace engine {
class Engine;
class Selectable;
}  // namespace engine

namespace engine::render {

// Keyboard play over the UI: Tab walks the controls that can be operated
// (top to bottom, left to right), Enter or Space operates the chosen one, or
// the screen's default control when none is chosen (the die in a match).
// Operating a control pushes a tap at its centre, so the engine handles it
// exactly as a tap there: a panel drawn over the control takes it instead.
class KeyboardNavigator {
public:
    // Names the control Enter and Space operate while none is chosen. A
    // default that cannot be operated right now (a die that is not yet
    // rollable) makes Enter do nothing; null means the screen has none, and
    // then a lone control on screen is operated. The game decides this, so
    // the engine stays free of it.
    using DefaultAction = std::function<Selectable*(const Engine&)>;
    void SetDefaultAction(DefaultAction d) { defaultAction = std::move(d); }

    void FocusNext(const Engine& engine, bool backwards = false);
    // Pushes a tap on the chosen (or default) control; false when there is none.
    bool Activate(Engine& engine);
    void ClearFocus() { focus.Reset(); }
    // The chosen control while it can still be operated and is not covered.
    const Selectable* Focused(const Engine& engine);

    // Controls that can be operated now and are not covered at their centre,
    // in reading order.
    static std::vector<Selectable*> Candidates(const Engine& engine);
    // A control's centre in the UI's logical units.
    static Vec2 Centre(const Selectable& control);
    static bool Reachable(const Engine& engine, const Selectable& control);

private:
    Ref<Selectable> focus;
    DefaultAction defaultAction;
};

}  // namespace engine::render
