#pragma once
#include <cstddef>
#include <string>

namespace net {

// Random text nobody outside can predict, for what stands in for a password
// (a member's rejoin secret, an anonymous user id): bytes from the kernel's
// random source, never from a seeded generator whose state can be worked out
// from what it gave before.
class SecureRandom {
public:
    // 2 * bytes lower-case hexadecimal digits.
    static std::string Hex(std::size_t bytes);
    // Compares in time that depends only on the lengths, so a guesser learns
    // nothing from how long a refusal takes.
    static bool SameText(const std::string& a, const std::string& b);
};

}  // namespace net
