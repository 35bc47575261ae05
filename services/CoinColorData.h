#pragma once
#include "engine/Math.h"

// A pair of colours a coin is tinted between.
struct CoinColorData {
    engine::Color MinColor;
    engine::Color MaxColor;
};
