#include "game/DiceController.h"

#include <algorithm>

#include "engine/Animation.h"
#include "engine/Button.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "game/GameManager.h"
#include "game/MatchDisplay.h"
#include "game/MatchFeedback.h"
#include "game/MatchObserver.h"
#include "game/Player.h"

using engine::Log;
using engine::WaitForSeconds;

void DiceController::Start() {
    StartSequence(BringDiceIn());
    if (!spriteRenderer) spriteRenderer = gameObject->GetComponent<engine::Image>();
    StartSequence(ResumeRollWithDelay());
    BotPlayDice();
}

void DiceController::ShowFace(int faceIndex) {
    diceNumber = faceIndex;
    if (spriteRenderer && faceIndex >= 0 && faceIndex < static_cast<int>(diceFaces.size()))
        spriteRenderer->sprite = diceFaces[faceIndex];
}

void DiceController::Update(float deltaTime) {
    // Unwatched, the tumble and the slide only move the picture: no frames are
    // asked for them, so time jumps straight to the roll's end, and the die
    // stands where the slide ends. With no slide under way it sleeps until
    // one begins or a roll starts.
    if (!GetEngine().Watched()) {
        if (showDice)
            transform->SetAnchoredPosition(ShownPosition);
        else
            SetWantsUpdate(false);
        return;
    }
    if (isRolling && !diceFaces.empty()) {
        GameManager* gm = GameManager::Instance();
        if (!gm || !gm->isPaused) {
            if (!tumbleFaces) tumbleFaces.emplace(0x7f4a7c15u);
            ShowFace(tumbleFaces->Range(0, static_cast<int>(diceFaces.size())));
            // Every frame of the tumble draws a face, also when time is fast-forwarded.
            GetEngine().RequestFrames();
        }
    }
    if (showDice) {
        transform->SetAnchoredPosition(engine::Lerp(transform->AnchoredPosition(), ShownPosition, deltaTime * SlideRate));
        GetEngine().RequestFrames();
    }
}

void DiceController::OnTap() {
    GameManager* gm = GameManager::Instance();
    if (!gm) return;
    if (!gm->isMultiplayer) {
        if (gm->isPaused) return;
        Player* p = gm->PlayerAt(gm->currentPlayer);
        if (p && p->isBot) return;
    }
    RollDice();
}

void DiceController::RollDice() {
    Log::Print("Dice rolling");
    GameManager* gm = GameManager::Instance();
    if (!gm || isRolling || !canRoll || gm->gameOver) return;
    // The die can be re-armed twice after a finish; a token that still has
    // squares to walk must finish its move before anyone rolls again.
    if (gm->AnyTokenHasStepsLeft()) {
        Log::Print("Roll refused: a token is still walking");
        refusedWhileWalking = true;
        return;
    }
    Log::Print("Chance played");
    rolledFace = diceFaces.empty() ? diceNumber : GetRandom().Range(0, static_cast<int>(diceFaces.size()));
    isRolling = true;
    // The tumble is drawn frame by frame; unwatched nothing is drawn, and the
    // die sleeps on (a slide under way has woken it already).
    if (GetEngine().Watched()) SetWantsUpdate(true);
    if (button) button->interactable = true;
    canRoll = false;
    handUsed = true;
    if (gm->tutorialHand && gm->tutorialHand->ActiveSelf()) gm->tutorialHand->SetActive(false);
    MatchFeedback::PlayDiceSound(GetEngine());
    if (gm->observer) gm->observer->RollStarted(gm->currentPlayer);
    // The first tumbling frame follows at once, not at the end of the wait.
    if (GetEngine().Watched()) GetEngine().RequestFrames();
    StartSequence(StopRolling());
}

engine::Sequence DiceController::StopRolling() {
    GameManager* gm = GameManager::Instance();
    gm->timerResume = false;
    gm->DiceRolling();
    co_await WaitForSeconds(diceRollTime);
    gm = GameManager::Instance();
    if (!gm) co_return;
    if (!forcedFaces.empty()) {
        int value = std::clamp(forcedFaces.front(), 1, std::max(1, static_cast<int>(diceFaces.size())));
        forcedFaces.pop_front();
        rolledFace = value - 1;
    }
    // The tumble's last frame shows the result.
    ShowFace(rolledFace);
    gm->StopDiceRolling(diceNumber);
    if (gm->gameOver) {
        // The match ended while the die was in the air: nobody moves any more.
        Log::Print("Roll dropped: the match is over");
    } else if (gm->gameMode == GameManager::GameMode::Twist) {
        CheckTwistModeSteps();
    } else {
        CheckForValidSteps();
    }
    isRolling = false;
    if (!gm->isMultiplayer && !GetEngine().Watched()) {
        // Only an online match's turn timer reads this: offline and unwatched
        // it is set at once rather than waking the match half a second later.
        gm->timerResume = true;
        co_return;
    }
    co_await WaitForSeconds(0.5);
    if (GameManager* g = GameManager::Instance()) g->timerResume = true;
}

void DiceController::CheckForValidSteps() {
    GameManager* gm = GameManager::Instance();
    Player* p = gm->PlayerAt(gm->currentPlayer);
    int position = p ? p->currentPosition : 0;
    // The face index against 100 is the face value against 101, the finish.
    if (position + diceNumber > 100) {
        if (diceNumber != 5) gm->SwitchPlayer();
        // Say why nothing moved; the turn change's own clearing takes the notice away.
        if (gm->uiManager) gm->uiManager->ShowExactRollNeeded(Player::FinishSquare - position);
        if (diceNumber == 5) gm->BlankNoticeLater();
        StartSequence(ResumeRollWithDelay());
        return;
    }
    gm->PlayTurn(overrideDiceNumber ? numberToOverrideDice : diceNumber + 1);
}

void DiceController::CheckTwistModeSteps() { GameManager::Instance()->PlayTurn(diceNumber + 1); }

void DiceController::CanRoll() { StartSequence(ResumeRollWithDelay()); }

engine::Sequence DiceController::ResumeRollWithDelay() {
    ++pendingRearms;
    co_await WaitForSeconds(RearmSeconds);
    --pendingRearms;
    GameManager* gm = GameManager::Instance();
    // Online the re-arm after a walk lands after the turn has passed on: the
    // die stays this device's only while its slot has the turn.
    canRoll = !(gm && gm->isMultiplayer) || gm->selfPlayerID == gm->currentPlayer;
    if (gm && !gm->isMultiplayer && button) button->interactable = true;
    if ((gm && gm->isMultiplayer) || GetEngine().Watched()) {
        BotPlayDice();
        co_return;
    }
    // Unwatched, the bot's wait goes on in this sequence instead of one of
    // its own: the same wait from the same moment, one sequence fewer a turn.
    // (Nothing else of the match falls due at its end, so their order cannot differ.)
    ++pendingBotChecks;
    co_await WaitForSeconds(BotDelaySeconds);
    --pendingBotChecks;
    LetABotRoll();
}

void DiceController::BotPlayDice() {
    GameManager* gm = GameManager::Instance();
    if (gm && gm->isMultiplayer) return;
    StartSequence(DelayBotPlayDice());
}

engine::Sequence DiceController::DelayBotPlayDice() {
    ++pendingBotChecks;
    co_await WaitForSeconds(BotDelaySeconds);
    --pendingBotChecks;
    LetABotRoll();
}

void DiceController::LetABotRoll() {
    GameManager* gm = GameManager::Instance();
    if (!gm) return;
    Player* p = gm->PlayerAt(gm->currentPlayer);
    if (p && p->isBot) RollDice();
}

void DiceController::MoveEnded() {
    if (!refusedWhileWalking) return;
    GameManager* gm = GameManager::Instance();
    if (!gm || gm->AnyTokenHasStepsLeft()) return;
    refusedWhileWalking = false;
    // A re-arm or a bot check on its way asks again by itself.
    if (pendingRearms == 0 && pendingBotChecks == 0) BotPlayDice();
}

void DiceController::CanRollMultiplayer() {
    canRoll = true;
    if (button) button->interactable = true;
    ShowHandIfWanted(true);
    Log::Print("multiplayer roll");
}

void DiceController::ShowHandIfWanted(bool mayRoll) {
    GameManager* gm = GameManager::Instance();
    if (!gm || !gm->tutorialHand) return;
    bool show = mayRoll && !handUsed;
    if (gm->tutorialHand->ActiveSelf() != show) gm->tutorialHand->SetActive(show);
}

void DiceController::ShowRolledFace(int faceIndex) {
    isRolling = false;
    ShowFace(faceIndex);
}

void DiceController::CannotRollMultiplayer() {
    canRoll = false;
    if (button) button->interactable = false;
    ShowHandIfWanted(false);
    Log::Print("multiplayer no roll");
}

engine::Sequence DiceController::BringDiceIn() {
    showDice = false;
    co_await WaitForSeconds(SlideInDelay);
    showDice = true;
    SetWantsUpdate(true);
    co_await WaitForSeconds(SlideInSeconds);
    showDice = false;
}
