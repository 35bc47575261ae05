#pragma once

// A price record for a power-up bought with tickets: which power-up, of which
// kind, for how many tickets. Kept for a shop to come; nothing buys with it yet.
struct TargetPowerUp {
    int Powerup = 0;
    int Utype = 0;
    int CoinsRequired = 0;

    TargetPowerUp() = default;
    TargetPowerUp(int powerup, int utype, int coinsRequired)
        : Powerup(powerup), Utype(utype), CoinsRequired(coinsRequired) {}
};
