#pragma once

// The match a rewarded video pays into: the advertising manager reaches the
// match controller only through here.
class MatchReward {
public:
    // True while a match scene with its controller is loaded.
    static bool MatchLoaded();
    // Makes snakes harmless for the rest of the loaded match.
    static void OverrideSnakes();
};
