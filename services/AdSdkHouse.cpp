/*
 * Simulates an ad service with the game's own cards. A request from an ad starts a sequence on a
 * persistent runner object, which waits, lets DecideFill choose the outcome and reports it back to
 * the ad; showing an ad builds a ServiceOverlay and raises the opening and closing events from
 * further sequences. Interstitials belong to the caller and are known here by id, so a sequence
 * looks its ad up again after waiting. The video belongs to the service. Destruction stops the
 * sequences first, because they use the service's members.
 */
#include "services/AdSdkHouse.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/ShowGuard.h"
#include "engine/Text.h"
#include "services/AdSdkHouseInterstitial.h"
#include "services/AdSdkHouseRewardedVideo.h"
#include "services/AdSdkHouseRunner.h"
#include "services/ServiceOverlay.h"

namespace {

// What the house cards advertise: the game's own ways to play.
const char* const CardMessages[] = {
    "Try the Twist rules: walk back from 100, and finish from 97 with a 2, 3 or 5!",
    "Pass and play: two to four friends around one phone.",
    "Play online in rooms of two to four players.",
};

}  // namespace

bool AdSdkHouse::Options::SetFailureMode(std::string_view text) {
    if (text == "none") {
        failureMode = FailureMode::None;
        return true;
    }
    if (text == "always-fail") {
        failureMode = FailureMode::AlwaysFail;
        return true;
    }
    constexpr std::string_view prefix = "fail-first-";
    if (text.substr(0, prefix.size()) != prefix) return false;
    std::string_view digits = text.substr(prefix.size());
    // Six digits at most keep the number, up to 999999, within an int.
    if (digits.empty() || digits.size() > 6) return false;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    // Nothing is stored until the whole text has passed, so a rejected text leaves the options as
    // they were. "fail-first-12" goes 0, 1, 12 in the loop and ends here with 12.
    failureMode = FailureMode::FailFirstN;
    failFirstCount = n;
    return true;
}

// Gives text that SetFailureMode reads back to the same mode; leading zeros are lost, so
// "fail-first-007" returns as "fail-first-7".
std::string AdSdkHouse::Options::FailureModeText() const {
    switch (failureMode) {
        case FailureMode::None: return "none";
        case FailureMode::AlwaysFail: return "always-fail";
        case FailureMode::FailFirstN: return "fail-first-" + std::to_string(failFirstCount);
    }
    return "none";
}

// The seed is read from the member, since o has been moved from by then; this relies on options
// being declared before fillDraws. A fixed seed makes the fill draws repeatable.
AdSdkHouse::AdSdkHouse(engine::Engine& e, Options o)
    : engine(e), options(std::move(o)), fillDraws(options.seed ? *options.seed : engine::Random::OsEntropy()) {
    video = std::make_unique<AdSdkHouseRewardedVideo>(*this);
    Runner();
}

AdSdkHouse::~AdSdkHouse() {
    // Nothing may call back into a service that is going away.
    if (AdSdkHouseRunner* r = runner.Get()) {
        r->StopAllSequences();
        engine.Destroy(r->gameObject);
    }
    if (ServiceOverlay* s = screen.Get()) s->Dismiss();
    // Ads still held by callers outlive this service, so they are cut loose from it. The map holds
    // plain pointers, and clearing it deletes no ad.
    for (auto& [id, ad] : interstitials) ad->Detach();
    interstitials.clear();
}

AdSdkHouseRunner* AdSdkHouse::Runner() {
    if (AdSdkHouseRunner* r = runner.Get()) {
        // A runner already marked for destruction would take new sequences down with it, so a
        // fresh one is made instead.
        if (!r->gameObject->IsDestroyRequested()) return r;
    }
    engine::GameObject* o = engine.CreateObject("AdSdk");
    o->DontDestroyOnLoad();
    AdSdkHouseRunner* r = o->AddComponent<AdSdkHouseRunner>();
    runner = engine::Ref<AdSdkHouseRunner>(r);
    return r;
}

ServiceOverlay* AdSdkHouse::OnScreen() const {
    ServiceOverlay* s = screen.Get();
    return s && !s->IsClosing() ? s : nullptr;
}

std::unique_ptr<AdSdkInterstitial> AdSdkHouse::CreateInterstitial(const std::string& adUnitId) {
    // Ids are not reused, so a late sequence for a dropped ad cannot hit a newer one.
    int id = nextAdId++;
    auto ad = std::make_unique<AdSdkHouseInterstitial>(*this, id, adUnitId);
    interstitials[id] = ad.get();
    return ad;
}

AdSdkRewardedVideo& AdSdkHouse::RewardBasedVideo() { return *video; }

std::string AdSdkHouse::DecideFill(Kind kind, const std::string& adUnitId) {
    int& decided = kind == Kind::Interstitial ? decidedInterstitialLoads : decidedVideoLoads;
    // Counted per kind and before any check, so a load with an empty id also uses up one of the
    // first N failures. With N = 2, indexes 0 and 1 fail and index 2 goes on to the fill rate.
    int index = decided++;
    if (adUnitId.empty()) return "Invalid ad unit id";
    switch (options.failureMode) {
        case FailureMode::AlwaysFail: return "No fill (always-fail mode)";
        case FailureMode::FailFirstN:
            if (index < options.failFirstCount) return "No fill (fail-first mode)";
            break;
        case FailureMode::None: break;
    }
    if (options.fillRate < 1.0) {
        // The draw lies in [0, 1), so a rate of 0 fails every load that gets here; at 0.25 a draw
        // of 0.2 fills and 0.3 fails. A rate of 1 skips the draw and leaves the generator
        // untouched.
        double draw = std::uniform_real_distribution<double>(0.0, 1.0)(fillDraws);
        if (draw >= options.fillRate) return "No fill";
    }
    return {};
}

// --- interstitials -----------------------------------------------------------

void AdSdkHouse::RequestInterstitialLoad(int adId, const std::string& adUnitId) {
    ++stats.interstitialLoads;
    Runner()->StartSequence(FinishInterstitialLoad(adId, adUnitId));
}

// The id text is taken by value because the sequence outlives the call, and a reference could
// dangle after the wait.
engine::Sequence AdSdkHouse::FinishInterstitialLoad(int adId, std::string adUnitId) {
    co_await engine::WaitForSecondsRealtime(options.loadSeconds);
    auto it = interstitials.find(adId);
    // The ad was dropped during the wait. The load stays in the request count but adds neither a
    // fill nor a failure, and DecideFill does not count it.
    if (it == interstitials.end()) co_return;
    std::string failure = DecideFill(Kind::Interstitial, adUnitId);
    if (failure.empty()) {
        ++stats.interstitialFills;
    } else {
        ++stats.interstitialFailures;
        engine::Log::Print("AdSdk: interstitial failed to load: ", failure);
    }
    // Comes last because a handler may destroy the ad; the iterator is not touched afterwards.
    it->second->LoadFinished(failure);
}

void AdSdkHouse::ShowInterstitialCard(int adId) {
    ++stats.interstitialShows;
    ServiceOverlay::Look look;
    look.objectName = "HouseAd";
    look.sortingOrder = OverlaySortingOrder;
    look.title = "Snakes & Ladders";
    look.pictureSprite = "ads/house-card";
    // The count has already gone up, so the first show takes message 0, and with three messages
    // the fourth show is back at 0.
    look.body = CardMessages[(stats.interstitialShows - 1) % (sizeof(CardMessages) / sizeof(CardMessages[0]))];
    look.keepAcrossLoads = true;
    ServiceOverlay* card = ServiceOverlay::Build(engine, look);
    // The card comes up by itself at the end of a match, under the fingers of
    // a player who may still be pressing to roll.
    card->gameObject->AddComponent<engine::ShowGuard>();
    // The card reports its closing through a sequence, so the ad's handlers run a frame later
    // rather than inside the card's callback.
    card->onClose = [this, adId] { Runner()->StartSequence(RaiseInterstitialClosed(adId)); };
    screen = engine::Ref<ServiceOverlay>(card);
    Runner()->StartSequence(RaiseOpening(Kind::Interstitial, adId));
}

engine::Sequence AdSdkHouse::RaiseInterstitialClosed(int adId) {
    co_await engine::NextFrame();
    auto it = interstitials.find(adId);
    if (it != interstitials.end()) it->second->OnAdClosed.Raise();
}

engine::Sequence AdSdkHouse::RaiseOpening(Kind kind, int adId) {
    co_await engine::NextFrame();
    if (kind == Kind::Video) {
        video->OnAdOpening.Raise();
        co_return;
    }
    auto it = interstitials.find(adId);
    if (it != interstitials.end()) it->second->OnAdOpening.Raise();
}

// After this, pending sequences for the id find nothing and end quietly.
void AdSdkHouse::ForgetInterstitial(int adId) { interstitials.erase(adId); }

// --- the rewarded video --------------------------------------------------------

void AdSdkHouse::RequestVideoLoad(const std::string& adUnitId) {
    ++stats.videoLoads;
    Runner()->StartSequence(FinishVideoLoad(adUnitId));
}

engine::Sequence AdSdkHouse::FinishVideoLoad(std::string adUnitId) {
    co_await engine::WaitForSecondsRealtime(options.loadSeconds);
    std::string failure = DecideFill(Kind::Video, adUnitId);
    if (failure.empty()) {
        ++stats.videoFills;
    } else {
        ++stats.videoFailures;
        engine::Log::Print("AdSdk: rewarded video failed to load: ", failure);
    }
    // No lookup is needed: the video lives as long as the service, whose destructor stops this
    // sequence.
    video->LoadFinished(failure);
}

void AdSdkHouse::PlayVideo() {
    ++stats.videoShows;
    ServiceOverlay::Look look;
    look.objectName = "HouseAd";
    look.sortingOrder = OverlaySortingOrder;
    look.title = "Rewarded video";
    look.pictureSprite = "ads/house-video";
    look.keepAcrossLoads = true;
    ServiceOverlay* card = ServiceOverlay::Build(engine, look);
    card->onClose = [this] { CloseVideoEarly(); };
    screen = engine::Ref<ServiceOverlay>(card);
    // The id is kept so that CloseVideoEarly can stop the countdown. The card is stored first
    // because RunVideo writes its text through screen.
    videoSequence = Runner()->StartSequence(RunVideo());
}

engine::Sequence AdSdkHouse::RunVideo() {
    co_await engine::NextFrame();
    video->OnAdOpening.Raise();
    // The countdown runs in game time, one visible step per second.
    double remaining = options.videoSeconds;
    while (remaining > 1e-9) {
        double whole = std::ceil(remaining - 1e-9);
        if (ServiceOverlay* s = screen.Get()) s->body->text = "Reward in " + std::to_string(int(whole)) + " s";
        // The first step takes up the fraction and the rest last one second. From 2.5 the card
        // shows 3 for half a second, then 2 and 1 for a second each. The 1e-9 margin keeps a
        // rounding remainder from showing an extra second.
        double step = remaining - (whole - 1);
        co_await engine::WaitForSeconds(step);
        remaining -= step;
    }
    ++stats.rewards;
    if (ServiceOverlay* s = screen.Get()) s->body->text = "Reward earned!";
    video->OnAdRewarded.Raise(AdSdkReward{"snake-shield", 1});
    co_await engine::WaitForSecondsRealtime(1.0);
    if (ServiceOverlay* s = screen.Get()) s->Dismiss();
    // Playback ends before the close event, so handlers that ask for the next load meet a video
    // that is no longer playing.
    video->PlaybackEnded();
    video->OnAdClosed.Raise();
}

void AdSdkHouse::CloseVideoEarly() {
    // Stopping the sequence first keeps it from paying the reward later or raising the close event
    // a second time. If the card is closed in the last second, after the reward, that reward
    // stands.
    if (AdSdkHouseRunner* r = runner.Get()) r->StopSequence(videoSequence);
    video->PlaybackEnded();
    Runner()->StartSequence(RaiseVideoClosed());
}

engine::Sequence AdSdkHouse::RaiseVideoClosed() {
    co_await engine::NextFrame();
    video->OnAdClosed.Raise();
}
