#pragma once
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Sequence.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

class TypeWriterText;

// The tutorial's step machine: each NextText shows the next instruction and
// switches parts of the board picture on and off; step 13 rolls the dummy
// die, step 14 records that the tutorial was seen and opens the match.
class TutorialManager : public engine::Component {
public:
    static constexpr int LastStep = 14;

    std::vector<std::string> instructionTextData;
    int currentTextInt = 0;
    TypeWriterText* typeWriterText = nullptr;
    engine::GameObject* buttonObject = nullptr;  // the next control, with clips "shiftup" and "shiftdown"
    bool rotateDice = false;
    std::vector<std::string> diceFaces;  // entry 5 is the six
    engine::GameObject* titleObject = nullptr;
    engine::GameObject* boardBaseObject = nullptr;
    engine::GameObject* numbersObject = nullptr;
    engine::GameObject* gridObject = nullptr;
    engine::GameObject* directionLineObject = nullptr;
    engine::GameObject* startObject = nullptr;
    engine::GameObject* primesObject = nullptr;
    engine::GameObject* squaresObject = nullptr;
    engine::GameObject* snakesObject = nullptr;
    engine::GameObject* laddersObject = nullptr;
    engine::GameObject* playersPoolObject = nullptr;
    engine::GameObject* diceObject = nullptr;  // an image plus a button
    engine::GameObject* playerOneObject = nullptr;
    engine::GameObject* normalHome = nullptr;
    engine::GameObject* twistHome = nullptr;
    engine::Transform* playerButton = nullptr;
    engine::Transform* diceButton = nullptr;
    engine::Transform* hand = nullptr;

    void Start() override;
    void Update(float deltaTime) override;

    void NextText();
    // Performs step textInt; values outside 1..14 do nothing.
    void TutorialCheck(int textInt);
    engine::Sequence DelayedIntro();
    engine::Sequence DiceInstruction();

private:
    void ShowStepText();
    void HandTo(engine::Transform* target, float x);
    void SetDiceFace(int face);
    void SetDiceInteractable(bool value);
    void SetNextInteractable(bool value);
    void PlayNextClip(const char* clip);
};
