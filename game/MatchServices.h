#pragma once

// The match's calls to the platform services (advertising, analytics). Each
// service is optional: when its object is absent (a test, the simulator, a
// build without it) the call does nothing and a query answers no.
class MatchServices {
public:
    static void ShowInterstitial();
    static bool IsRewardVideoAvailable();
    static void ShowRewardVideo();
    // Analytics: the match began / was played to its end, with the play mode's name.
    static void PostLevelStart(const char* playModeName);
    static void PostGameComplete(const char* playModeName);
};
