#pragma once
#include <cstdint>
#include <random>

namespace engine {

// The one random source of the game. Seeded from the operating system unless
// a seed is given, so a seeded run repeats exactly.
class Random {
public:
    Random();
    explicit Random(uint64_t seed) { Seed(seed); }

    void Seed(uint64_t seed);
    uint64_t SeedValue() const { return seed; }

    // Uniform integer in [min, max); returns min when the range is empty.
    int Range(int min, int max);
    // Uniform float in [min, max].
    float Range(float min, float max);
    // Uniform float in [0, 1].
    float Value();

    // A seed from the operating system's entropy; also for values that must
    // never come from the seedable game source (installation ids, guest names).
    static uint64_t OsEntropy();

private:
    uint64_t seed = 0;
    std::mt19937_64 generator;
};

}  // namespace engine
