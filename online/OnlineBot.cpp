/*
 * Rolls the die without a person once the conditions for this device's turn have held, frame after
 * frame, for DelaySeconds.
 */
#include "online/OnlineBot.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "game/DiceController.h"
#include "game/GameManager.h"

void OnlineBot::Update(float) {
    GameManager* gm = GameManager::Instance();
    DiceController* dice = gm ? gm->dice : nullptr;
    const bool ready = dice && gm->isMultiplayer && !gm->gameOver && !gm->IsSpectator() && gm->gameCanvas &&
                       gm->gameCanvas->ActiveSelf() && gm->selfPlayerID == gm->currentPlayer && dice->canRoll &&
                       !dice->isRolling && !gm->AnyTokenHasStepsLeft();
    if (!ready) {
        readySince = -1;
        return;
    }
    const double now = GetTime().time;
    // A negative value means no wait is running: if first ready at 12.0, it rolls on the first
    // frame from 13.0.
    if (readySince < 0) readySince = now;
    if (now - readySince < DelaySeconds) return;
    readySince = -1;
    dice->RollDice();
}
