#pragma once

// What a rewarded video is offered for. The advertising manager carries one
// as scene configuration; the reward itself never depends on it.
enum class RewardVideoType {
    RVT_Revive = 0,
    RVT_DailyBonus = 1,
    RVT_UnlockUtilities = 2,
    EnergyRevive = 3,
    RVT_StartAd = 4,
    NumTypes = 5,
};
