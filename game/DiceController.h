#pragma once
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Random.h"
#include "engine/Sequence.h"

namespace engine {
class Animation;
class Button;
class Image;
}  // namespace engine

// The one die of the match, shared by all tokens: a HUD button with a
// picture. It slides into view after the introduction, tumbles for
// diceRollTime when a person taps it or a bot's turn comes (a new face every
// frame), checks the result against the finish in the Normal rule set and
// hands the number of squares to GameManager::PlayTurn. The result is drawn
// from the match's seeded source once, as the roll starts; the faces shown
// while it tumbles come from a source of their own, so a result never depends
// on how many frames the tumble took.
class DiceController : public engine::Component {
public:
    static constexpr engine::Vec2 ShownPosition{0, 135};
    static constexpr double SlideInDelay = 6;
    static constexpr double SlideInSeconds = 1;
    static constexpr float SlideRate = 5;
    static constexpr double RearmSeconds = 0.5;
    static constexpr double BotDelaySeconds = 1;

    std::vector<std::string> diceFaces;
    bool overrideDiceNumber = false;
    int numberToOverrideDice = 1;
    bool isRolling = false;
    bool canRoll = false;
    engine::Image* spriteRenderer = nullptr;
    float diceRollTime = 2.0f;
    bool showDice = false;
    int diceNumber = 5;

    // Scene content: the die's button, and its animation player (state 0 plays on a six).
    engine::Button* button = nullptr;
    engine::Animation* animator = nullptr;

    // Values 1..6 that the next rolls come out as, in order. The die tumbles
    // as ever and the forced face replaces the drawn result when the roll
    // ends, so tests can script a match through the real rules.
    std::deque<int> forcedFaces;

    void Start() override;
    void Update(float deltaTime) override;

    // A tap on the die.
    void OnTap();
    void RollDice();
    void CanRoll();
    void BotPlayDice();
    void CheckForValidSteps();
    void CheckTwistModeSteps();
    void CanRollMultiplayer();
    void CannotRollMultiplayer();
    // Another device's roll ended on this face index (0..5): the tumble stops there.
    void ShowRolledFace(int faceIndex);

    engine::Sequence BringDiceIn();
    engine::Sequence ResumeRollWithDelay();
    engine::Sequence DelayBotPlayDice();
    engine::Sequence StopRolling();

    // A token's walk has ended. A bot whose roll was refused while a token
    // still walked gets its roll now if nothing else would give it one.
    void MoveEnded();

private:
    void ShowFace(int faceIndex);
    // The end of a bot's wait: rolls when the turn is a bot's.
    void LetABotRoll();

    // The face the roll in the air comes out as (an index 0..5).
    int rolledFace = 0;
    // Only for the faces shown during a tumble: never the match's source.
    // Seeded at the first tumble anyone watches (seeding costs as much as a
    // whole simulated turn, and an unwatched match never draws from it).
    std::optional<engine::Random> tumbleFaces;
    int pendingRearms = 0;
    int pendingBotChecks = 0;
    bool refusedWhileWalking = false;
    // This device's first roll put the hint hand away for the match.
    bool handUsed = false;
    // Online the hand points at the die only while this device may roll it.
    void ShowHandIfWanted(bool mayRoll);
};
