#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "engine/Object.h"
#include "engine/Sequence.h"
#include "services/AdSdk.h"

namespace engine {
class Engine;
class GameObject;
}  // namespace engine
class AdSdkHouseInterstitial;
class AdSdkHouseRewardedVideo;
class AdSdkHouseRunner;
class ServiceOverlay;

// The default advertising service: it serves the game's own house ads. An
// interstitial is a full-screen card the player closes; a rewarded video is a
// card that counts down a few seconds of game time, pays its reward and
// closes itself (closing it early pays nothing). Loads take a little real
// time and end between frames; how often they fill is set by the options, so
// the game's reload and retry rules can be watched and tested.
class AdSdkHouse : public AdSdk {
public:
    enum class FailureMode {
        None,        // loads fill at the fill rate
        AlwaysFail,  // every load fails
        FailFirstN,  // the first failFirstCount loads of each kind fail, then the fill rate applies
    };

    struct Options {
        double fillRate = 1.0;        // chance a load fills, 0..1
        FailureMode failureMode = FailureMode::None;
        int failFirstCount = 0;
        double loadSeconds = 0.5;     // real seconds a load takes
        double videoSeconds = 5.0;    // game seconds the rewarded video runs
        std::optional<uint64_t> seed; // fill draws; from the operating system when unset

        // "none", "always-fail" or "fail-first-<N>"; false (and no change) otherwise.
        bool SetFailureMode(std::string_view text);
        std::string FailureModeText() const;
    };

    // What the service has done, for tests and diagnostics.
    struct Stats {
        int interstitialLoads = 0, interstitialFills = 0, interstitialFailures = 0, interstitialShows = 0;
        int videoLoads = 0, videoFills = 0, videoFailures = 0, videoShows = 0, rewards = 0;
    };

    static constexpr int OverlaySortingOrder = 30000;

    AdSdkHouse(engine::Engine& engine, Options options);
    ~AdSdkHouse() override;
    AdSdkHouse(const AdSdkHouse&) = delete;
    AdSdkHouse& operator=(const AdSdkHouse&) = delete;

    std::unique_ptr<AdSdkInterstitial> CreateInterstitial(const std::string& adUnitId) override;
    AdSdkRewardedVideo& RewardBasedVideo() override;

    const Options& GetOptions() const { return options; }
    const Stats& GetStats() const { return stats; }
    // The card on screen (interstitial or video), or null.
    ServiceOverlay* OnScreen() const;

    // --- used by the house ads ---------------------------------------------
    void RequestInterstitialLoad(int adId, const std::string& adUnitId);
    void ShowInterstitialCard(int adId);
    void ForgetInterstitial(int adId);
    void RequestVideoLoad(const std::string& adUnitId);
    void PlayVideo();

private:
    enum class Kind { Interstitial, Video };

    engine::Sequence FinishInterstitialLoad(int adId, std::string adUnitId);
    engine::Sequence FinishVideoLoad(std::string adUnitId);
    engine::Sequence RunVideo();
    engine::Sequence RaiseInterstitialClosed(int adId);
    engine::Sequence RaiseVideoClosed();
    engine::Sequence RaiseOpening(Kind kind, int adId);
    // Empty when the load fills; otherwise the reason it failed.
    std::string DecideFill(Kind kind, const std::string& adUnitId);
    void CloseVideoEarly();
    AdSdkHouseRunner* Runner();

    engine::Engine& engine;
    Options options;
    Stats stats;
    std::mt19937_64 fillDraws;
    int decidedInterstitialLoads = 0;
    int decidedVideoLoads = 0;
    engine::Ref<AdSdkHouseRunner> runner;
    engine::Ref<ServiceOverlay> screen;
    uint64_t videoSequence = 0;
    int nextAdId = 1;
    std::map<int, AdSdkHouseInterstitial*> interstitials;
    std::unique_ptr<AdSdkHouseRewardedVideo> video;
};
