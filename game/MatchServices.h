#pragma once
#include "engine/Component.h"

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

// What those calls reach, implemented one layer up: the advertising manager
// and the analytics front, each the one object of its kind in the loaded scenes.
class MatchAds : public engine::Component {
public:
    virtual void ShowInterstitial() = 0;
    virtual bool IsRewardVideoAvailable() = 0;
    virtual void ShowRewardVideo() = 0;
};

class MatchAnalytics : public engine::Component {
public:
    virtual void PostLevelStart(const char* playModeName) = 0;
    virtual void PostGameComplete(const char* playModeName) = 0;
};
