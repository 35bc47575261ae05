#include "services/MatchReward.h"

#if __has_include("game/GameManager.h")
#include "game/GameManager.h"

bool MatchReward::MatchLoaded() { return GameManager::Instance() != nullptr; }

void MatchReward::OverrideSnakes() {
    if (GameManager* match = GameManager::Instance()) match->OverrideSnakes();
}
#else
bool MatchReward::MatchLoaded() { return false; }
void MatchReward::OverrideSnakes() {}
#endif
