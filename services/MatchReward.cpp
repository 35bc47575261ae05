/*
 * Passes a reward to the loaded match's GameManager and does nothing when there is none.
 */
#include "services/MatchReward.h"

#include "game/GameManager.h"

bool MatchReward::MatchLoaded() { return GameManager::Instance() != nullptr; }

void MatchReward::OverrideSnakes() {
    if (GameManager* match = GameManager::Instance()) match->OverrideSnakes();
}
