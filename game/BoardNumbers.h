#pragma once

// The arithmetic of the board's markings: snakes belong on square numbers and
// ladders on prime numbers, as the pop-ups, the tutorial's board picture and
// the board's own picture say.
namespace BoardNumbers {

constexpr bool IsPrime(int n) {
    if (n < 2) return false;
    for (int d = 2; d * d <= n; ++d)
        if (n % d == 0) return false;
    return true;
}

constexpr bool IsPerfectSquare(int n) {
    if (n < 1) return false;
    int r = 1;
    while (r * r < n) ++r;
    return r * r == n;
}

}  // namespace BoardNumbers
