#pragma once
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Sequence.h"

namespace engine {
class GameObject;
class SpriteRenderer;
class Text;
class Transform;
}  // namespace engine

class GameManager;

// One token on the board. It walks the rolled number of squares one every
// half second, glides between them, applies the landing square (snake,
// ladder, the Twist rules) and finishes on square 101.
class Player : public engine::Component {
public:
    static constexpr int StartSquare = 0;
    static constexpr int FinishSquare = 101;
    static constexpr double StepSeconds = 0.5;
    static constexpr double SettleSeconds = 1.0;
    static constexpr double BiteShowSeconds = 0.4;
    static constexpr double BiteDropSeconds = 1.2;
    static constexpr double ClimbSeconds = 0.5;
    static constexpr float GlideRate = 3;  // fraction of the remaining way per second

    engine::Vec3 positionOffset;
    bool isBot = false;
    int playerNumber = 1;
    int currentPosition = StartSquare;
    int steps = 0;
    int diceNumber = 0;
    bool isComplete = false;
    // Where the glide heads. The glide sleeps once it has arrived: code that
    // moves this itself wakes it with SetWantsUpdate(true).
    engine::Vec3 nextPosition;
    engine::SpriteRenderer* selfSprite = nullptr;
    bool isMoving = false;
    int movementFactor = 1;
    engine::Transform* selfTransform = nullptr;
    engine::Transform* nextBlockTransform = nullptr;
    bool reverseMovement = false;
    int cp = 0;
    int rank = 0;
    engine::Text* t = nullptr;
    int snakeOrLadderOrNone = 2;
    int snakeIndex = 0;
    int ladderIndex = 0;

    void Start() override;
    void Update(float deltaTime) override;

    void SetDiceSteps(int diceNumber);
    void MoveToNextBlock();
    engine::Sequence KeepMovingAfterDelay();
    engine::Sequence StopMovement();

    // Landing: 0 snake, 1 ladder, 2 neither.
    int CheckIfSnakeOrLadder();
    engine::Sequence SnakeBite();
    engine::Sequence LadderRise();
    void TwistModeCheck();

    int Slot() const { return playerNumber - 1; }

private:
    // What StopMovement does after its wait; SettleLater starts it (or,
    // unwatched and short of the finish, settles at once).
    void Settle();
    void SettleLater();
    // TwistModeCheck with the match controller at hand (every step asks).
    void TwistModeCheck(const GameManager& gm);
    // One square of the walk, heading for it unless head is false; false
    // when the board lacks the square ahead (the walk ends there).
    bool StepOn(GameManager& gm, bool head = true);
    // The Twist finish from square 97; true when it applied (and replaced the walk).
    bool TwistFinishingShortcut();
    void EndOfWalk();
    // Heads for the square object (the token's own z, plus its offset).
    void Target(engine::GameObject* square);
};
