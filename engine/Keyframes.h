#pragma once
#include <vector>

namespace engine {

// The value of a keyframed curve at time t: linear between neighbouring keys
// (sorted by time), held at the first key before it and the last key after
// it, and 0 with no keys. A key sharing its time with the one before it
// jumps. Both the clip animations and the skeletal timelines read their
// curves this way; Key is any type with float `time` and `value`.
template <class Key>
float EvaluateKeyframes(const std::vector<Key>& keys, float t) {
    if (keys.empty()) return 0;
    if (t <= keys.front().time) return keys.front().value;
    for (size_t i = 1; i < keys.size(); ++i) {
        if (t <= keys[i].time) {
            const Key& a = keys[i - 1];
            const Key& b = keys[i];
            float span = b.time - a.time;
            float f = span > 0 ? (t - a.time) / span : 1;
            return a.value + (b.value - a.value) * f;
        }
    }
    return keys.back().value;
}

}  // namespace engine
