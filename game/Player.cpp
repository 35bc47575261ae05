#include "game/Player.h"

#include <string>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "engine/SpriteRenderer.h"
#include "engine/Text.h"
#include "game/DiceController.h"
#include "game/GameManager.h"
#include "game/MatchDisplay.h"
#include "game/MatchFeedback.h"
#include "game/MatchObserver.h"
#include "game/MatchTickets.h"
#include "game/PrefKeys.h"

using engine::Log;
using engine::WaitForSeconds;

namespace {

bool SnakesShown(const engine::Preferences& prefs) { return prefs.GetInt(PrefKeys::SnakesShow, 1) == 1; }

}  // namespace

void Player::Start() {
    selfTransform = transform;
    // The picture may sit on a child of the token (one that hops as it walks).
    selfSprite = gameObject->GetComponentInChildren<engine::SpriteRenderer>(true);
    reverseMovement = false;
    GameManager* gm = GameManager::Instance();
    if (!gm) return;
    if (gm->isMultiplayer && playerNumber >= 1 && playerNumber <= 4) gm->allPlayers[Slot()] = gameObject;
    if (engine::GameObject* entry = gm->uiManager ? gm->uiManager->PlayerEntry(Slot()) : nullptr)
        if (engine::GameObject* label = entry->FindChild("Position")) t = label->GetComponent<engine::Text>();
}

void Player::Update(float deltaTime) {
    // Resting, or arrived (the glide stays on, isMoving, with nothing left
    // to move): out of the frame until Target gives it somewhere to go.
    if (!isMoving || !selfTransform) {
        SetWantsUpdate(false);
        return;
    }
    engine::Vec3 at = selfTransform->Position();
    if (at == nextPosition) {
        SetWantsUpdate(false);
        return;
    }
    selfTransform->SetPosition(engine::Lerp(at, nextPosition, deltaTime * GlideRate));
}

void Player::Target(engine::GameObject* square) {
    if (!square) return;
    nextBlockTransform = &square->transform;
    engine::Vec3 p = square->transform.Position();
    float z = selfTransform ? selfTransform->Position().z : transform->Position().z;
    nextPosition = engine::Vec3(p.x, p.y, z) + positionOffset;
    if (!GetEngine().Watched() && selfTransform) {
        // Nobody sees the glide: the token is there at once.
        selfTransform->SetPosition(nextPosition);
        return;
    }
    SetWantsUpdate(true);
}

void Player::SetDiceSteps(int diceNumber) {
    steps = diceNumber;
    this->diceNumber = diceNumber;
    if (TwistFinishingShortcut()) return;
    MoveToNextBlock();
}

void Player::MoveToNextBlock() {
    GameManager* gm = GameManager::Instance();
    if (!gm || !StepOn(*gm)) return;
    if (steps != 0) {
        StartSequence(KeepMovingAfterDelay());
        return;
    }
    EndOfWalk();
    if (gm->dice) gm->dice->MoveEnded();
}

bool Player::StepOn(GameManager& gm, bool head) {
    TwistModeCheck(gm);
    engine::GameObject* ahead = gm.BoardSquare(currentPosition + 1);
    if (!ahead) {
        // The board lacks a square: the move ends where the token stands, and
        // nothing is left to walk, so the die is not held for it.
        Log::Error("MoveToNextBlock: no square ", currentPosition + 1, " on the board");
        steps = 0;
        if (gm.dice) gm.dice->MoveEnded();
        return false;
    }
    currentPosition += movementFactor;
    gm.UpdatePlayerPosition(Slot(), currentPosition);
    --steps;
    // Walking on, the square checked is the square stepped onto.
    if (head) Target(movementFactor == 1 ? ahead : gm.BoardSquare(currentPosition));
    isMoving = true;
    return true;
}

void Player::EndOfWalk() {
    GameManager* gm = GameManager::Instance();
    // Tickets lying where a walk ends go to the people playing on this device,
    // never to bots. Online, which token is this device's own is not known
    // here yet, so online tokens collect nothing.
    if (!isBot && !gm->isMultiplayer) MatchTickets::CollectAt(GetEngine(), currentPosition);
    gm->CanRollAgain();
    snakeOrLadderOrNone = CheckIfSnakeOrLadder();
    if (snakeOrLadderOrNone == 0) {
        StartSequence(SnakeBite());
        gm->SwitchPlayer();
        return;
    }
    if (snakeOrLadderOrNone == 1) {
        StartSequence(LadderRise());
        return;
    }
    SettleLater();
    if (gm->gameMode == GameManager::GameMode::Twist && currentPosition == 97) {
        MatchFeedback::OpenPopup(GetEngine(), MatchFeedback::Popup::NinetySeven);
        return;
    }
    if (diceNumber == 6 && gm->isMultiplayer) gm->InitResetTimer();
    if (diceNumber != 6 || currentPosition == FinishSquare) gm->SwitchPlayer();
}

engine::Sequence Player::KeepMovingAfterDelay() {
    if (GetEngine().Watched()) {
        co_await WaitForSeconds(StepSeconds);
        MoveToNextBlock();
        co_return;
    }
    // Nobody sees the squares in between: one wait as long as the steps left
    // take, then the token walks them at once, arriving when its last step
    // would, and heads only for the last. The walk holds the die (steps > 0)
    // for exactly as long.
    co_await WaitForSeconds(StepSeconds * steps);
    GameManager* gm = GameManager::Instance();
    if (!gm) co_return;
    while (steps > 1)
        if (!StepOn(*gm, false)) co_return;
    MoveToNextBlock();
}

engine::Sequence Player::StopMovement() {
    co_await WaitForSeconds(SettleSeconds);
    Settle();
}

void Player::SettleLater() {
    // Unwatched, a token that has not finished settles at once: what it
    // settles (the glide's flag, the walking direction) is seen by nobody
    // and read by nothing before this token moves again, at least three
    // seconds later, so it needs no wake of its own. A finish is counted a
    // second later, as always.
    if (!GetEngine().Watched() && currentPosition != FinishSquare) {
        Settle();
        return;
    }
    StartSequence(StopMovement());
}

void Player::Settle() {
    isMoving = false;
    if (currentPosition <= 97) movementFactor = 1;
    if (reverseMovement) {
        movementFactor = 1;
        reverseMovement = false;
    }
    if (currentPosition != FinishSquare) return;
    Log::Print("remove player from active players");
    MatchFeedback::PlayClapSound(GetEngine());
    GameManager* gm = GameManager::Instance();
    if (!gm) return;
    if (gm->isMultiplayer) {
        gm->SetPlayerComplete(playerNumber);
    } else {
        isComplete = true;
        gm->RemoveFromActivePlayers(playerNumber);
    }
}

int Player::CheckIfSnakeOrLadder() {
    GameManager* gm = GameManager::Instance();
    bool snake = false, ladder = false;
    for (size_t i = 0; i < gm->snakes.size(); ++i) {
        if (gm->snakes[i].origin == currentPosition) {
            snakeIndex = static_cast<int>(i);
            snake = true;
            break;
        }
    }
    for (size_t i = 0; i < gm->ladders.size(); ++i) {
        if (gm->ladders[i].origin == currentPosition) {
            ladderIndex = static_cast<int>(i);
            ladder = true;
            break;
        }
    }
    if (snake && !gm->snakeOverride) return 0;
    if (ladder) return 1;
    return 2;
}

engine::Sequence Player::SnakeBite() {
    GameManager* gm = GameManager::Instance();
    const int index = snakeIndex;
    const SnakesData s = gm->snakes[index];
    engine::Engine& e = GetEngine();
    engine::GameObject* figure = MatchFeedback::SnakeFigure(e, s.origin);
    if (figure && SnakesShown(Prefs())) figure->SetActive(true);
    MatchFeedback::OpenPopup(e, MatchFeedback::Popup::Snakes);
    gm->SnakeEffect(index);
    if (gm->observer) gm->observer->SnakeBitten(Slot(), index);
    co_await WaitForSeconds(BiteShowSeconds);
    gm = GameManager::Instance();
    if (!gm) co_return;
    if (!gm->isMultiplayer) MatchFeedback::PlaySnakeSound(e, index);
    if (selfSprite) selfSprite->color = engine::Color(0, 0, 0, 0);
    MatchFeedback::SnakeCharacterBite(e, s.origin);
    co_await WaitForSeconds(BiteDropSeconds);
    gm = GameManager::Instance();
    if (!gm) co_return;
    currentPosition = s.destination;
    if (SnakesShown(Prefs())) {
        if (engine::GameObject* f = MatchFeedback::SnakeFigure(e, s.origin)) f->SetActive(false);
    }
    movementFactor = 1;
    Target(gm->BoardSquare(s.destination));
    isMoving = true;
    if (selfSprite) selfSprite->color = engine::Color::White();
    // The token does not slide down the snake: it reappears at the tail.
    if (selfTransform) selfTransform->SetPosition(nextPosition);
    gm->UpdatePlayerPosition(Slot(), currentPosition);
}

engine::Sequence Player::LadderRise() {
    GameManager* gm = GameManager::Instance();
    const int index = ladderIndex;
    const LaddersData l = gm->ladders[index];
    engine::Engine& e = GetEngine();
    MatchFeedback::OpenPopup(e, MatchFeedback::Popup::Ladders);
    gm->LadderEffect(index);
    if (gm->observer) gm->observer->LadderClimbed(Slot(), index);
    co_await WaitForSeconds(ClimbSeconds);
    gm = GameManager::Instance();
    if (!gm) co_return;
    if (!gm->isMultiplayer) MatchFeedback::PlayLadderSound(e, index);
    gm->ResetTimeToNextTurn();
    if (gm->isMultiplayer) gm->InitResetTimer();
    currentPosition = l.destination;
    MatchFeedback::LadderCharacterRise(e, l.origin);
    Target(gm->BoardSquare(l.destination));
    isMoving = true;
    gm->UpdatePlayerPosition(Slot(), currentPosition);
}

void Player::TwistModeCheck() {
    if (GameManager* gm = GameManager::Instance()) TwistModeCheck(*gm);
}

void Player::TwistModeCheck(const GameManager& gm) {
    if (gm.gameMode == GameManager::GameMode::Twist && currentPosition == 100) {
        reverseMovement = true;
        movementFactor = -1;
    }
}

bool Player::TwistFinishingShortcut() {
    GameManager* gm = GameManager::Instance();
    if (!gm || gm->gameMode != GameManager::GameMode::Twist || currentPosition != 97) return false;
    if (diceNumber != 2 && diceNumber != 3 && diceNumber != 5) return false;
    currentPosition = FinishSquare;
    gm->UpdatePlayerPosition(Slot(), FinishSquare);
    steps = 0;
    Target(gm->BoardSquare(FinishSquare));
    isMoving = true;
    SettleLater();
    gm->SwitchPlayer();
    return true;
}
