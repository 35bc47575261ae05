#pragma once
#include <string>
#include "engine/Component.h"

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

// The match's calls to the feedback objects of its scene (pop-ups, sounds,
// snake and ladder characters). They are found by their object names; a
// scene without one of them (a rules test, a bare simulation) simply gets no
// pop-up or sound, the match itself goes on the same.
class MatchFeedback {
public:
    enum class Popup { Six = 0, Snakes = 1, Ladders = 2, NinetySeven = 3 };

    // Opens the pop-up, captioned with the name of the player whose move it
    // is when that is not the one person at this device.
    static void OpenPopup(engine::Engine& engine, Popup popup);
    // The caption: the mover's name as their HUD card shows it, or empty
    // when the pop-up's "you" is right (the only person playing here, or
    // this device's own token online).
    static std::string MoverCaption();
    static void PlayDiceSound(engine::Engine& engine);
    static void PlaySnakeSound(engine::Engine& engine, int snakeIndex);
    static void PlayLadderSound(engine::Engine& engine, int ladderIndex);
    static void PlayClapSound(engine::Engine& engine);
    // The object "s<origin>", the snake's character; it is also its drawn
    // figure, switched off as a whole between bites when "SnakesShow" is 1.
    static engine::GameObject* SnakeCharacter(engine::Engine& engine, int origin);
    static engine::GameObject* SnakeFigure(engine::Engine& engine, int origin);
    static void SnakeCharacterBite(engine::Engine& engine, int origin);
    static void LadderCharacterRise(engine::Engine& engine, int origin);
};

// What the match asks of the feedback objects, each implemented one layer up
// by the component on the object of that name: the pop-up ("NotifyEffect"),
// the sounds ("SoundManager") and each snake's and ladder's character
// ("s<origin>", "l<origin>", on a child).
class MatchPopups : public engine::Component {
public:
    // whose: the name of the player the pop-up is about; empty for none.
    virtual void OpenMatchPopup(MatchFeedback::Popup popup, const std::string& whose) = 0;
};

class MatchSounds : public engine::Component {
public:
    virtual void PlayDiceSound() = 0;
    virtual void PlaySnakeSound(int index) = 0;
    virtual void PlayLadderSound(int index) = 0;
    virtual void PlayClapSound() = 0;
};

class MatchCharacter : public engine::Component {
public:
    virtual void SnakeBite() = 0;
    virtual void LadderRise() = 0;
};
