/*
 * Keeps one interstitial and one rewarded video ready for the game and pays the video's reward
 * into the running match. Awake picks the ad service, requests the first scene and starts the
 * first interstitial; a sequence adds the video three seconds later. From then on the ad events
 * drive the work: closes and failures start delayed reloads, and a flag per kind lets one such
 * wait run at a time. A reward counts only in the match whose scene generation was noted when the
 * video was shown.
 */
#include "services/AdMedManager.h"

#include <utility>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "game/PrefKeys.h"
#include "services/AdSdkHouse.h"
#include "services/MatchReward.h"
#include "services/PlatformConfig.h"
#include "services/Settings.h"

using engine::Log;

AdMedManager* AdMedManager::Instance() {
    auto* e = engine::Engine::Current();
    return e ? e->CachedInstance<AdMedManager>() : nullptr;
}

AdMedManager::~AdMedManager() {
    // The interstitial goes before the service that made it. Member order alone would do the
    // reverse, since sdk is declared later and so is destroyed earlier. The video is a plain
    // pointer into the service, so it is cleared rather than deleted.
    interstitial.reset();
    rewardBasedVideo = nullptr;
    sdk.reset();
}

void AdMedManager::UseSdk(std::unique_ptr<AdSdk> service) {
    // Awake creates the interstitial, so its presence means a service is already in use; swapping
    // it now would leave live ads tied to a destroyed one.
    if (interstitial) {
        Log::Warning("AdMedManager: the ad service is chosen before the manager wakes; ignored");
        return;
    }
    sdk = std::move(service);
}

std::string AdMedManager::InterstitialAdId() const {
    if (Settings* s = Settings::Instance()) return s->interstitialAdId;
    // The manager carries on with an empty id, which AdSdkHouse answers with a failed load.
    Log::Error("AdMedManager: no Settings object holds the interstitial ad unit id");
    return {};
}

std::string AdMedManager::VideoAdId() const {
    if (Settings* s = Settings::Instance()) return s->videoAdId;
    Log::Error("AdMedManager: no Settings object holds the rewarded-video ad unit id");
    return {};
}

void AdMedManager::Awake() {
    // Must take effect before the scene change requested below, or the manager would go with the
    // first scene.
    gameObject->DontDestroyOnLoad();
    if (!sdk) sdk = std::make_unique<AdSdkHouse>(GetEngine(), PlatformConfig::Ensure(GetEngine()).ads);

    interstitial = sdk->CreateInterstitial(InterstitialAdId());
    AdSdkRequest request = AdSdkRequest::Builder().Build();

    // The app's first move. The switch happens after this call returns.
    std::string username = Prefs().GetString(PrefKeys::Username, "");
    GetEngine().LoadScene(username.empty() ? "EnterName" : "MainMenu");

    // Handlers may follow the load request because the service raises its events between frames,
    // not inside this call.
    interstitial->LoadAd(request);
    interstitial->OnAdClosed.Add([this] { HandleInterstitialClosed(); });
    interstitial->OnAdFailedToLoad.Add([this](const std::string& why) { HandleInterstitialFailed(why); });

    StartSequence(OpenRewardedVideo());
}

engine::Sequence AdMedManager::OpenRewardedVideo() {
    co_await engine::WaitForSeconds(3);
    // The service has a single video object that is loaded again and again, so its handlers are
    // attached once, here, and serve later loads too.
    rewardBasedVideo = &sdk->RewardBasedVideo();
    CacheRewardVideo();
    rewardBasedVideo->OnAdRewarded.Add([this](const AdSdkReward& r) { HandleRewardBasedVideoRewarded(r); });
    rewardBasedVideo->OnAdClosed.Add([this] { HandleRewardBasedVideoClosed(); });
    rewardBasedVideo->OnAdFailedToLoad.Add([this](const std::string& why) { HandleRewardBasedVideoFailed(why); });
    rewardBasedVideo->OnAdLoaded.Add([this] { HandleRewardBasedVideoLoaded(); });
}

// --- interstitial --------------------------------------------------------------

void AdMedManager::ShowInterstitial() {
    Log::Print(" ShowInterstitial ");
    // An ad that is still loading counts as unavailable: it is replaced and its load starts over.
    if (interstitial && interstitial->IsLoaded()) {
        Log::Print(" ShowInterstitial showing");
        interstitial->Show();
        ReloadInterstitial();
    } else {
        ReloadInterstitial();
        Log::Print(" ShowInterstitial unavailable");
    }
}

void AdMedManager::ReloadInterstitial() {
    if (!sdk) return;
    // The old ad is told to let go before the assignment below drops it.
    if (interstitial) interstitial->Destroy();
    // The replacement gets no handlers: only the first interstitial is
    // retried on failure; later ones wait for the next ShowInterstitial.
    interstitial = sdk->CreateInterstitial(InterstitialAdId());
    interstitial->LoadAd(AdSdkRequest::Builder().Build());
}

bool AdMedManager::IsInterstitialAvailable() {
    if (interstitial && interstitial->IsLoaded()) {
        Log::Print(" IsInterstitialAvailable: YES");
        return true;
    }
    Log::Print(" IsInterstitialAvailable: NO");
    return false;
}

void AdMedManager::HandleInterstitialClosed() {
    Log::Print(" Interstitial closed");
    StartSequence(LoadInterstitialAdAfter(1));
}

void AdMedManager::HandleInterstitialFailed(const std::string&) {
    Log::Print(" Interstitial failed");
    StartSequence(LoadInterstitialAdAfter(10));
}

engine::Sequence AdMedManager::LoadInterstitialAdAfter(float delay) {
    // The first wait wins and later requests are dropped, whatever their delay: while a 10-second
    // retry is pending, a 1-second request does not bring the load forward.
    if (isWaitingForInterstitialAdCache) co_return;
    isWaitingForInterstitialAdCache = true;
    co_await engine::WaitForSeconds(delay);
    ReloadInterstitial();
    isWaitingForInterstitialAdCache = false;
}

// --- rewarded video --------------------------------------------------------------

void AdMedManager::CacheRewardVideo() {
    if (!rewardBasedVideo) {
        // Asked for before the opening sequence took the video object (its
        // first three seconds); that sequence loads one itself.
        Log::Print(" CacheRewardVideo: the rewarded video is not set up yet");
        return;
    }
    // Stays true until the load succeeds or fails. Both handlers must clear it, or
    // IsRewardVideoAvailable would stop asking for new loads.
    isCachingRewardedVideo = true;
    Log::Print(" CacheRewardVideo ");
    rewardBasedVideo->LoadAd(AdSdkRequest::Builder().Build(), VideoAdId());
}

bool AdMedManager::IsRewardVideoAvailable() {
    if (rewardBasedVideo && rewardBasedVideo->IsLoaded()) {
        Log::Print("Is REward Available: YES");
        return true;
    }
    Log::Print("Is REward Available: NO");
    // Asking has a side effect: with no load in flight it schedules one. Frequent polling is
    // harmless, as LoadVideoAdAfter ignores calls during its wait.
    if (!isCachingRewardedVideo) StartSequence(LoadVideoAdAfter(1));
    return false;
}

void AdMedManager::ShowRewardVideo() {
    if (rewardBasedVideo && rewardBasedVideo->IsLoaded()) {
        Log::Print("show reward video");
        // The reward belongs to the match on screen now, and to no later one.
        if (MatchReward::MatchLoaded())
            rewardMatch = GetEngine().SceneGeneration();
        else
            rewardMatch.reset();
        rewardBasedVideo->Show();
    } else {
        StartSequence(LoadVideoAdAfter(5));
        Log::Print(" reward video not there");
    }
}

engine::Sequence AdMedManager::LoadVideoAdAfter(float delay) {
    if (isWaitingForVideoAdCache) co_return;
    isWaitingForVideoAdCache = true;
    co_await engine::WaitForSeconds(delay);
    CacheRewardVideo();
    isWaitingForVideoAdCache = false;
}

void AdMedManager::HandleRewardBasedVideoLoaded() {
    Log::Print(" Video loaded");
    isCachingRewardedVideo = false;
}

void AdMedManager::HandleRewardBasedVideoFailed(const std::string&) {
    Log::Print(" Video failed");
    isCachingRewardedVideo = false;
    StartSequence(LoadVideoAdAfter(10));
}

void AdMedManager::HandleRewardBasedVideoClosed() {
    Log::Print(" Video closed");
    // A video closed early pays no reward, so this is the path that brings its successor.
    StartSequence(LoadVideoAdAfter(1));
}

void AdMedManager::HandleRewardBasedVideoRewarded(const AdSdkReward&) {
    Log::Print(" Video success");
    // Taking the value out also clears it, so one showing pays at most once. A video shown in
    // generation 7 whose reward arrives in generation 8 pays nothing, even if a match is loaded
    // then.
    std::optional<uint64_t> shownIn = std::exchange(rewardMatch, std::nullopt);
    if (!MatchReward::MatchLoaded())
        Log::Warning("AdMedManager: video reward dropped: no match is loaded");
    else if (!shownIn || *shownIn != GetEngine().SceneGeneration())
        Log::Warning("AdMedManager: video reward dropped: the match that showed the video is over");
    else
        MatchReward::OverrideSnakes();
    CacheRewardVideo();
}
