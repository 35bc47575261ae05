#pragma once

namespace engine {
class Engine;
class Selectable;
}  // namespace engine

// The control Enter and Space operate when the keyboard has chosen none: the
// die in a match, the confirm button of name entry, the tutorial's next
// step. Null when the screen has no obvious one.
engine::Selectable* DefaultControl(const engine::Engine& engine);
