/*
 * Tests the in-game ad service against a real engine, moving time by hand. A typical test builds
 * the service with Make, creates an ad, attaches a Journal that counts its events, asks for a load
 * and steps the engine until the result arrives. Events come between frames and not inside the
 * call that causes them, so the Journal must be attached before time moves, and counts are read
 * after stepping. The card an ad puts on the screen is reached through OnScreen, which gives null
 * once no card is up.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Button.h"
#include "engine/Canvas.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Text.h"
#include "services/AdSdkHouse.h"
#include "services/ServiceOverlay.h"

using engine::Engine;

namespace {

struct HouseAds : ::testing::Test {
    Engine engine;
    // Declared after the engine, so it is destroyed before the engine it was built on.
    std::unique_ptr<AdSdkHouse> sdk;

    // The seed is set after the caller's options are copied in, so a seed passed in is overwritten
    // and a test can rely on the same random draws in each run.
    void Make(AdSdkHouse::Options o = {}) {
        o.seed = 11;
        sdk = std::make_unique<AdSdkHouse>(engine, o);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Tick(1.0 / 60);
    }
};

// Counts what an ad raises.
struct Journal {
    int loaded = 0, failed = 0, opened = 0, closed = 0, rewarded = 0;
    std::string lastFailure;
    // The handlers keep a pointer to this Journal, so it must neither move nor be destroyed while
    // the ad can still raise events.
    void Watch(AdSdkInterstitial& ad) {
        ad.OnAdLoaded.Add([this] { ++loaded; });
        ad.OnAdFailedToLoad.Add([this](const std::string& why) { ++failed, lastFailure = why; });
        ad.OnAdOpening.Add([this] { ++opened; });
        ad.OnAdClosed.Add([this] { ++closed; });
    }
    void Watch(AdSdkRewardedVideo& v) {
        v.OnAdLoaded.Add([this] { ++loaded; });
        v.OnAdFailedToLoad.Add([this](const std::string& why) { ++failed, lastFailure = why; });
        v.OnAdOpening.Add([this] { ++opened; });
        v.OnAdClosed.Add([this] { ++closed; });
        v.OnAdRewarded.Add([this](const AdSdkReward&) { ++rewarded; });
    }
};

}  // namespace

TEST_F(HouseAds, ALoadEndsInItsEventBetweenFramesNeverInsideTheCall) {
    Make();
    auto ad = sdk->CreateInterstitial("house-interstitial-1");
    Journal j;
    j.Watch(*ad);
    ad->LoadAd(AdSdkRequest::Builder().Build());
    EXPECT_EQ(j.loaded, 0);
    EXPECT_FALSE(ad->IsLoaded());
    Frames(1);
    EXPECT_EQ(j.loaded, 0) << "a load takes real time";
    // The single frame above is 1/60 s, about 17 ms, which is too short for a load. Another 0.6 s
    // is enough for it to finish.
    engine.FastForward(0.6);
    EXPECT_EQ(j.loaded, 1);
    EXPECT_EQ(j.failed, 0);
    EXPECT_TRUE(ad->IsLoaded());
}

TEST_F(HouseAds, FailureModesAndFillRateDecideEveryLoad) {
    struct Case {
        const char* mode;
        double fillRate;
        std::vector<bool> fills;  // outcome of successive loads
    };
    // The fill rate matters even without a failure mode: at 0.0 nothing fills. For "fail-first-2"
    // loads 0 and 1 fail, and loads 2 and 3 fill.
    const Case cases[] = {
        {"none", 1.0, {true, true, true}},
        {"always-fail", 1.0, {false, false, false}},
        {"fail-first-2", 1.0, {false, false, true, true}},
        {"none", 0.0, {false, false, false}},
    };
    for (const Case& c : cases) {
        // Each case gets its own engine and service, so the count behind "fail-first-2" starts
        // afresh and no earlier load is carried over.
        Engine e;
        AdSdkHouse::Options o;
        ASSERT_TRUE(o.SetFailureMode(c.mode));
        o.fillRate = c.fillRate;
        AdSdkHouse house(e, o);
        auto& video = house.RewardBasedVideo();
        Journal j;
        j.Watch(video);
        for (size_t i = 0; i < c.fills.size(); ++i) {
            int before = j.loaded;
            video.LoadAd(AdSdkRequest::Builder().Build(), "house-rewarded-1");
            e.FastForward(0.6);
            // Comparing with the count from before the load shows the outcome of this load alone.
            EXPECT_EQ(j.loaded > before, c.fills[i]) << c.mode << " fill " << c.fillRate << " load " << i;
        }
        // The sum catches a load that raises both events or neither. For "fail-first-2" it is 2
        // loaded + 2 failed = 4 loads.
        EXPECT_EQ(j.loaded + j.failed, static_cast<int>(c.fills.size())) << "every load ends in one event";
    }
}

TEST_F(HouseAds, FailureModeTextsParseOrAreRefused) {
    AdSdkHouse::Options o;
    EXPECT_TRUE(o.SetFailureMode("fail-first-3"));
    EXPECT_EQ(o.failureMode, AdSdkHouse::FailureMode::FailFirstN);
    EXPECT_EQ(o.failFirstCount, 3);
    EXPECT_EQ(o.FailureModeText(), "fail-first-3");
    // The options still hold the accepted "fail-first-3", so a parser that stored part of a bad
    // text before refusing it would show up here. The list covers a missing number, a negative one
    // and the wrong letter case.
    for (const char* bad : {"", "fail-first-", "fail-first-x", "always", "FAIL-FIRST-1", "fail-first--1"}) {
        EXPECT_FALSE(o.SetFailureMode(bad)) << bad;
        EXPECT_EQ(o.FailureModeText(), "fail-first-3") << "a refused text changes nothing";
    }
}

TEST_F(HouseAds, AnEmptyAdUnitIdFailsToLoad) {
    Make();
    auto ad = sdk->CreateInterstitial("");
    Journal j;
    j.Watch(*ad);
    ad->LoadAd(AdSdkRequest::Builder().Build());
    engine.FastForward(1);
    EXPECT_EQ(j.failed, 1);
    EXPECT_EQ(j.lastFailure, "Invalid ad unit id");
}

TEST_F(HouseAds, TheInterstitialCardBlocksTapsBeneathItUntilClosed) {
    Make();
    // A button of the game right where the card's backdrop lies.
    engine::GameObject* canvas = engine.CreateObject("GameCanvas");
    canvas->transform.size = engine::Canvas::ReferenceSize;
    canvas->AddComponent<engine::Canvas>();
    engine::GameObject* b = engine.CreateObject("Button", canvas);
    b->transform.size = {300, 300};
    b->transform.SetAnchoredPosition({0, -800});
    b->AddComponent<engine::Image>();
    int clicks = 0;
    b->AddComponent<engine::Button>()->AddListener([&] { ++clicks; });

    auto ad = sdk->CreateInterstitial("house-interstitial-1");
    Journal j;
    j.Watch(*ad);
    ad->LoadAd(AdSdkRequest::Builder().Build());
    engine.FastForward(0.6);
    ad->Show();
    ServiceOverlay* card = sdk->OnScreen();
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(ad->IsLoaded()) << "a shown ad is used up";
    // The card needs a canvas of its own, sorted above the game's, to receive taps before the
    // button does.
    EXPECT_GT(card->gameObject->GetComponent<engine::Canvas>()->sortingOrder, 1000);
    Frames(1);
    EXPECT_EQ(j.opened, 1);

    // The tap lands on the button's own position and is handled in the frame that follows.
    engine.GetInput().PushTap({0, -800});
    Frames(1);
    EXPECT_EQ(clicks, 0) << "the card takes the tap";

    ASSERT_TRUE(card->closeButton->Click());
    EXPECT_EQ(j.closed, 0) << "closed comes between frames";
    Frames(2);
    EXPECT_EQ(j.closed, 1);
    EXPECT_EQ(sdk->OnScreen(), nullptr);
    // The same tap now reaches the button. This proves that the earlier miss was due to the card
    // and not to a wrong position.
    engine.GetInput().PushTap({0, -800});
    Frames(1);
    EXPECT_EQ(clicks, 1);
}

TEST_F(HouseAds, ADestroyedAdRaisesNothingButItsCardStaysUntilClosed) {
    Make();
    auto ad = sdk->CreateInterstitial("house-interstitial-1");
    Journal j;
    j.Watch(*ad);
    ad->LoadAd(AdSdkRequest::Builder().Build());
    engine.FastForward(0.6);
    ad->Show();
    // The ad object is gone while its card is still up, so the click on the close button must work
    // without reaching back into the ad.
    ad->Destroy();
    ad.reset();
    ServiceOverlay* card = sdk->OnScreen();
    ASSERT_NE(card, nullptr);
    card->closeButton->Click();
    Frames(3);
    EXPECT_EQ(j.closed, 0);
    EXPECT_EQ(sdk->OnScreen(), nullptr);

    // A load cut short by Destroy ends silently too.
    auto second = sdk->CreateInterstitial("house-interstitial-1");
    Journal k;
    k.Watch(*second);
    second->LoadAd(AdSdkRequest::Builder().Build());
    second->Destroy();
    engine.FastForward(1);
    EXPECT_EQ(k.loaded + k.failed, 0);
}

TEST_F(HouseAds, TheRewardedVideoCountsDownGameTimeThenRewardsThenCloses) {
    AdSdkHouse::Options o;
    o.videoSeconds = 3;
    Make(o);
    auto& video = sdk->RewardBasedVideo();
    Journal j;
    j.Watch(video);
    video.LoadAd(AdSdkRequest::Builder().Build(), "house-rewarded-1");
    engine.FastForward(0.6);
    ASSERT_TRUE(video.IsLoaded());
    video.Show();
    EXPECT_FALSE(video.IsLoaded());
    ServiceOverlay* card = sdk->OnScreen();
    ASSERT_NE(card, nullptr);
    Frames(1);
    // About 0.017 s have passed, so 2.983 s remain and the text rounds up to 3. One second later
    // 1.983 s remain, shown as 2.
    EXPECT_EQ(card->body->text, "Reward in 3 s");
    engine.FastForward(1.0);
    EXPECT_EQ(card->body->text, "Reward in 2 s");

    // Paused game time holds the countdown.
    engine.SetTimeScale(0);
    // If these two seconds counted, 1.017 + 2 = 3.017 s would pass the 3 s mark and the reward
    // would be paid.
    engine.RunFor(2.0);
    EXPECT_EQ(j.rewarded, 0);
    engine.SetTimeScale(1);

    // Counted time is now 1.017 + 2.05 = 3.067 s, just past the end, while the card is still up to
    // show its last text.
    engine.FastForward(2.05);
    EXPECT_EQ(j.rewarded, 1);
    EXPECT_EQ(j.closed, 0) << "the reward comes first";
    EXPECT_EQ(card->body->text, "Reward earned!");
    // Nobody clicks here: after the reward the card closes by itself in a little over a second.
    engine.FastForward(1.1);
    EXPECT_EQ(j.closed, 1);
    EXPECT_EQ(sdk->OnScreen(), nullptr);
    EXPECT_EQ(sdk->GetStats().rewards, 1);
}

TEST_F(HouseAds, ClosingTheVideoEarlyPaysNothing) {
    Make();
    auto& video = sdk->RewardBasedVideo();
    Journal j;
    j.Watch(video);
    video.LoadAd(AdSdkRequest::Builder().Build(), "house-rewarded-1");
    engine.FastForward(0.6);
    video.Show();
    engine.FastForward(1);
    sdk->OnScreen()->closeButton->Click();
    // A countdown that outlived its card would have ten more seconds here to pay out.
    engine.FastForward(10);
    EXPECT_EQ(j.rewarded, 0);
    EXPECT_EQ(j.closed, 1);
    EXPECT_FALSE(video.IsLoaded());
}

TEST_F(HouseAds, TheVideoCardSurvivesASceneLoadAndShuttingTheServiceDownClearsIt) {
    engine.RegisterScene("A", [](Engine&) {});
    Make();
    auto& video = sdk->RewardBasedVideo();
    video.LoadAd(AdSdkRequest::Builder().Build(), "house-rewarded-1");
    engine.FastForward(0.6);
    video.Show();
    engine.LoadScene("A");
    // The scene change is carried out by this tick, so the card is looked for only afterwards.
    engine.Tick(0.016);
    EXPECT_NE(sdk->OnScreen(), nullptr);
    EXPECT_NE(engine.Find("HouseAd"), nullptr);
    // The service goes away with its card still showing, and has to take the card's object out of
    // the engine with it.
    sdk.reset();
    engine.Tick(0.016);
    EXPECT_EQ(engine.Find("HouseAd"), nullptr);
    engine.FastForward(10);  // nothing left to call back
}
