#pragma once
#include <vector>

#include "engine/AudioClip.h"
#include "engine/Engine.h"
#include "game/LaddersData.h"
#include "game/SnakesData.h"

// Builders of the effect objects that scenes place. They create objects in
// the current scene (under parent when given) and return the root.
namespace effects {

// "NotifyEffect": the pop-up (picture "ui/popup" with a Text child "Text"),
// invisible until "popin" plays; it takes no taps.
engine::GameObject* BuildNotifyEffect(engine::Engine& engine, engine::GameObject* canvas);

// "SoundManager" with every clip; one voice line per table entry, in order.
// Without clips (a run nobody hears, such as a simulation) its requests are
// timed as ever, so the match runs exactly the same, but no sound is made or
// read from disk.
engine::GameObject* BuildSoundManager(engine::Engine& engine, const std::vector<SnakesData>& snakes,
                                      const std::vector<LaddersData>& ladders, bool withClips = true);

// "s<origin>": the animated snake lying from its head square to its tail
// square (animations "bite", "rest"). The object is the snake's whole drawing,
// so switching it off hides the snake; its child "Glow" lights the snake's
// length while it bites.
engine::GameObject* BuildSnakeCharacter(engine::Engine& engine, const SnakesData& snake,
                                        engine::GameObject* parent);

// "l<origin>": the animated ladder from its foot square to its top square
// (animations "rise", "rest").
engine::GameObject* BuildLadderCharacter(engine::Engine& engine, const LaddersData& ladder,
                                         engine::GameObject* parent);

// The background music loop (the same clip on every call): about 48 s,
// 16-bit mono at 22050 Hz, made to repeat without a seam.
engine::AudioClipPtr MusicClip();


// "Mascot": a friendly snake on a UI layer driven by an Actor. It appears,
// then idles and blinks now and then; a tap makes it strike.
engine::GameObject* BuildMascot(engine::Engine& engine, engine::GameObject* parent);

// "DecorativeLadder": a ladder on a UI layer whose rungs light up every
// other second (LadderUIEffect).
engine::GameObject* BuildDecorativeLadder(engine::Engine& engine, engine::GameObject* parent);

}  // namespace effects
