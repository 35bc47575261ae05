#include "engine/Random.h"

namespace engine {

Random::Random() { Seed(OsEntropy()); }

void Random::Seed(uint64_t s) {
    seed = s;
    generator.seed(s);
}

int Random::Range(int min, int max) {
    if (max <= min) return min;
    // Unbiased: reject the tail that does not divide evenly.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
    uint64_t limit = UINT64_MAX - (UINT64_MAX % span);
    uint64_t v;
    do v = generator(); while (v >= limit);
    return static_cast<int>(min + static_cast<int64_t>(v % span));
}

float Random::Value() {
    // 24 random bits give every float in [0, 1] on an even grid.
    return static_cast<float>(generator() >> 40) / static_cast<float>((1u << 24) - 1);
}

float Random::Range(float min, float max) { return min + (max - min) * Value(); }

uint64_t Random::OsEntropy() {
    std::random_device device;
    return (static_cast<uint64_t>(device()) << 32) ^ device();
}

}  // namespace engine
