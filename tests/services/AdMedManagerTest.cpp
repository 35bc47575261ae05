/*
 * Runs the startup scene on simulated time and checks the ad manager it creates: when ads are
 * loaded, retried and shown, and which match a video reward reaches. Launch comes first, since the
 * manager exists only after the first frame; the tests then move the clock and call the manager.
 * Results are read from its flags, from the log and from the load counts of the house ad SDK.
 * Several tests stop just before and just after a delay ends, so changing a delay in the manager
 * means changing their numbers too.
 */
#include <gtest/gtest.h>

#include <string>

#include "ServicesTestSupport.h"
#include "engine/Button.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "game/GameManager.h"
#include "game/PrefKeys.h"
#include "scenes/StartupScene.h"
#include "services/AdMedManager.h"
#include "services/AdSdkHouse.h"
#include "services/AnalyticsController.h"
#include "services/ServiceOverlay.h"
#include "services/Settings.h"

using engine::Engine;
using engine::LogCapture;

namespace {

struct AdManager : ::testing::Test {
    Engine engine;
    LogCapture log;
    // Points at the configuration placed in this engine. A failure mode has to be set before
    // Launch, because the first interstitial is already loaded there.
    PlatformConfig* config = nullptr;

    AdManager() {
        engine.RegisterScene("EnterName", [](Engine& e) { e.CreateObject("NameScreen"); });
        engine.RegisterScene("MainMenu", [](Engine& e) { e.CreateObject("MenuScreen"); });
        // A match scene as far as the reward cares: its controller, held
        // inactive so the match itself does not start.
        engine.RegisterScene("SampleScene", [](Engine& e) {
            engine::GameObject* o = e.CreateObject("GameManager");
            o->SetActive(false);
            o->AddComponent<GameManager>();
        });
        RegisterStartupScene(engine);
        config = &servicestest::PlaceConfig(engine);
    }

    // Runs the first scene; the manager wakes at the end of the first frame.
    AdMedManager* Launch() {
        engine.LoadScene("Startup");
        engine.Tick(1.0 / 60);
        return AdMedManager::Instance();
    }
    // The cast is unchecked: it holds only while the manager runs on the house SDK, and Launch
    // must have run so that there is an instance.
    AdSdkHouse& House() { return *static_cast<AdSdkHouse*>(AdMedManager::Instance()->Sdk()); }
    void Play(double seconds) { engine.FastForward(seconds); }
    int Lines(const char* line) const { return log.Count(line); }

    // Runs until the rewarded video is loaded and shows it.
    void ShowLoadedVideo(AdMedManager& ads) {
        // Four seconds cover the 3 seconds before the video is taken and the half second its load
        // takes. A failed assertion here leaves only this helper, not the calling test.
        Play(4);
        ASSERT_TRUE(ads.IsRewardVideoAvailable());
        ads.ShowRewardVideo();
    }
};

}  // namespace

TEST_F(AdManager, TheFirstLaunchWithNoStoredNameOpensEnterName) {
    ASSERT_NE(Launch(), nullptr);
    // The scene chosen during the first frame is checked after one more tick.
    engine.Tick(1.0 / 60);
    EXPECT_EQ(engine.ActiveScene(), "EnterName");
    EXPECT_NE(engine.Find("NameScreen"), nullptr);
}

TEST_F(AdManager, AStoredNameOpensTheMainMenu) {
    engine.Prefs().SetString(PrefKeys::Username, "Ann");
    ASSERT_NE(Launch(), nullptr);
    engine.Tick(1.0 / 60);
    EXPECT_EQ(engine.ActiveScene(), "MainMenu");
}

TEST_F(AdManager, TheFirstScenesObjectsLiveOnThroughLaterScenes) {
    AdMedManager* ads = Launch();
    Settings* settings = Settings::Instance();
    AnalyticsController* analytics = AnalyticsController::Instance();
    ASSERT_NE(ads, nullptr);
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(analytics, nullptr);
    engine.Tick(1.0 / 60);
    engine.LoadScene("SampleScene");
    engine.Tick(1.0 / 60);
    ASSERT_EQ(engine.ActiveScene(), "SampleScene");
    EXPECT_EQ(AdMedManager::Instance(), ads);
    EXPECT_EQ(Settings::Instance(), settings);
    EXPECT_EQ(AnalyticsController::Instance(), analytics);
    EXPECT_EQ(engine.Find("Canvas"), nullptr) << "the first scene's splash goes";
}

TEST_F(AdManager, TheRewardedVideoIsTakenThreeSecondsAfterCreationAndLoaded) {
    AdMedManager* ads = Launch();
    // Stops at 2.9 and 3.1 seconds bracket the 3-second delay. The next 0.6 brings the clock to
    // 3.7, past the end of the load at about 3.5.
    Play(2.9);
    EXPECT_EQ(ads->rewardBasedVideo, nullptr);
    EXPECT_EQ(Lines(" CacheRewardVideo "), 0);
    Play(0.2);
    ASSERT_NE(ads->rewardBasedVideo, nullptr);
    EXPECT_EQ(Lines(" CacheRewardVideo "), 1);
    EXPECT_TRUE(ads->isCachingRewardedVideo);
    Play(0.6);
    EXPECT_EQ(Lines(" Video loaded"), 1);
    EXPECT_FALSE(ads->isCachingRewardedVideo);
    EXPECT_TRUE(ads->IsRewardVideoAvailable());
    EXPECT_EQ(Lines("Is REward Available: YES"), 1);
}

TEST_F(AdManager, TwoAvailabilityAsksWhileNothingIsLoadedScheduleOneLoad) {
    AdMedManager* ads = Launch();
    ShowLoadedVideo(*ads);  // while it plays nothing is loaded, loading or pending
    ASSERT_FALSE(ads->isCachingRewardedVideo);
    ASSERT_FALSE(ads->isWaitingForVideoAdCache);
    // Taken after the video is shown, so the load that made it available is already counted.
    int loads = House().GetStats().videoLoads;
    EXPECT_FALSE(ads->IsRewardVideoAvailable());
    EXPECT_FALSE(ads->IsRewardVideoAvailable());
    EXPECT_EQ(Lines("Is REward Available: NO"), 2);
    // The reload is due one second after the first ask: nothing at 0.9, one load at 1.1. The
    // further 1.5 seconds would reveal a second load scheduled by the second ask.
    Play(0.9);
    EXPECT_EQ(House().GetStats().videoLoads, loads);
    Play(0.2);
    EXPECT_EQ(House().GetStats().videoLoads, loads + 1);
    Play(1.5);
    EXPECT_EQ(House().GetStats().videoLoads, loads + 1);
}

TEST_F(AdManager, AWatchedVideoOverridesSnakesInThisMatchOnlyAndReloadsTwice) {
    AdMedManager* ads = Launch();
    engine.Tick(1.0 / 60);
    engine.LoadScene("SampleScene");
    engine.Tick(1.0 / 60);
    GameManager* match = GameManager::Instance();
    ASSERT_NE(match, nullptr);
    ShowLoadedVideo(*ads);
    int caches = Lines(" CacheRewardVideo ");
    double videoSeconds = config->ads.videoSeconds;
    // With a video of V seconds, the reward comes at V, the close at V + 1 and the second reload
    // at V + 2. The stops are at V + 0.1, V + 1.1 and V + 2.2.
    Play(videoSeconds + 0.1);
    EXPECT_EQ(Lines(" Video success"), 1);
    EXPECT_TRUE(match->snakeOverride);
    EXPECT_EQ(Lines(" CacheRewardVideo "), caches + 1) << "a new load at once";
    Play(1.0);  // the card closes a second after the reward
    EXPECT_EQ(Lines(" Video closed"), 1);
    Play(1.1);
    EXPECT_EQ(Lines(" CacheRewardVideo "), caches + 2) << "and another a second after the close";

    // Loading the same scene again creates a new GameManager, so match must not be used from here
    // on.
    engine.LoadScene("SampleScene");
    engine.Tick(1.0 / 60);
    ASSERT_NE(GameManager::Instance(), nullptr);
    EXPECT_FALSE(GameManager::Instance()->snakeOverride) << "the next match starts without it";
}

TEST_F(AdManager, ARewardArrivingInANewerMatchIsDroppedWithALogLine) {
    AdMedManager* ads = Launch();
    engine.Tick(1.0 / 60);
    engine.LoadScene("SampleScene");
    engine.Tick(1.0 / 60);
    ShowLoadedVideo(*ads);
    // The player leaves the match while the video plays: a new match begins.
    engine.LoadScene("SampleScene");
    engine.Tick(1.0 / 60);
    GameManager* newer = GameManager::Instance();
    ASSERT_NE(newer, nullptr);
    // The video outlives the scene that showed it. Its success is still logged, but the override
    // must not land on whichever match happens to be current.
    Play(config->ads.videoSeconds + 0.1);
    EXPECT_EQ(Lines(" Video success"), 1);
    EXPECT_FALSE(newer->snakeOverride);
    EXPECT_TRUE(log.Contains("video reward dropped: the match that showed the video is over"));
}

TEST_F(AdManager, ARewardWithNoMatchLoadedIsDroppedWithALogLine) {
    AdMedManager* ads = Launch();
    // Only the startup flow has run, so there is no GameManager to take the reward.
    ShowLoadedVideo(*ads);
    Play(config->ads.videoSeconds + 0.1);
    EXPECT_EQ(Lines(" Video success"), 1);
    EXPECT_TRUE(log.Contains("video reward dropped: no match is loaded"));
    EXPECT_TRUE(ads->isCachingRewardedVideo) << "the next video is still loaded at once";
}

TEST_F(AdManager, TheFirstInterstitialIsRetriedAfterAFailureButItsReplacementIsNot) {
    config->ads.SetFailureMode("always-fail");
    AdMedManager* ads = Launch();
    EXPECT_EQ(House().GetStats().interstitialLoads, 1);
    Play(0.6);
    EXPECT_EQ(Lines(" Interstitial failed"), 1);
    // This stop is at 10.3 seconds, just short of the retry due at 10.5; the next one, at 10.7, is
    // past it.
    Play(9.7);  // the load took half a second, so the failure came at about 0.5 s
    EXPECT_EQ(House().GetStats().interstitialLoads, 1);
    Play(0.4);
    EXPECT_EQ(House().GetStats().interstitialLoads, 2) << "retried 10 seconds after the failure";
    // A minute is long enough for the second load to fail and for another 10-second retry to show,
    // if there were one.
    Play(60);
    EXPECT_EQ(Lines(" Interstitial failed"), 1);
    EXPECT_EQ(House().GetStats().interstitialLoads, 2) << "the replacement's failure goes unheard";

    ads->ShowInterstitial();
    EXPECT_EQ(Lines(" ShowInterstitial "), 1);
    EXPECT_EQ(Lines(" ShowInterstitial unavailable"), 1);
    EXPECT_EQ(House().GetStats().interstitialLoads, 3) << "asked for while not loaded: reloaded at once";
    EXPECT_EQ(House().OnScreen(), nullptr);
}

TEST_F(AdManager, ShowingALoadedInterstitialShowsTheCardAndLoadsAReplacementAtOnce) {
    AdMedManager* ads = Launch();
    Play(1);
    EXPECT_TRUE(ads->IsInterstitialAvailable());
    EXPECT_EQ(Lines(" IsInterstitialAvailable: YES"), 1);
    // Kept only to compare addresses: ShowInterstitial puts a new object in ads->interstitial, so
    // this pointer is not to be followed afterwards.
    AdSdkInterstitial* shown = ads->interstitial.get();
    ads->ShowInterstitial();
    EXPECT_NE(House().OnScreen(), nullptr);
    EXPECT_NE(ads->interstitial.get(), shown);
    EXPECT_EQ(House().GetStats().interstitialLoads, 2);
    EXPECT_FALSE(ads->IsInterstitialAvailable());
    EXPECT_EQ(Lines(" IsInterstitialAvailable: NO"), 1);
    // The card stays on screen until it is closed, while the replacement loads behind it.
    House().OnScreen()->closeButton->Click();
    Play(2);
    EXPECT_EQ(House().OnScreen(), nullptr);
    EXPECT_TRUE(ads->IsInterstitialAvailable()) << "the replacement is ready for the next match";
}

TEST_F(AdManager, AFailedVideoLoadIsRetriedEveryTenSecondsWithoutLimit) {
    config->ads.SetFailureMode("always-fail");
    Launch();
    // Adds up to 34.6 seconds. Loads start at 3, 13.5, 24 and 34.5; the first three fail half a
    // second after starting and the fourth is still under way, hence four loads but three
    // failures.
    Play(3.0 + 0.5 + 10 + 0.5 + 10 + 0.5 + 10 + 0.1);
    EXPECT_EQ(Lines(" CacheRewardVideo "), 4);
    EXPECT_EQ(Lines(" Video failed"), 3);
}

TEST_F(AdManager, AskingToShowAVideoThatIsNotLoadedLoadsOneFiveSecondsLater) {
    config->ads.SetFailureMode("fail-first-1");
    AdMedManager* ads = Launch();
    Play(3.7);  // the first load failed; its retry waits 10 seconds
    // With the flag still set, the request made by ShowRewardVideo would be dropped as a second
    // pending one. The real retry is due at about 13.5 seconds, after this test ends at 8.8, so it
    // cannot add to the count.
    ads->isWaitingForVideoAdCache = false;  // as if that retry had already run
    ads->ShowRewardVideo();
    EXPECT_EQ(Lines(" reward video not there"), 1);
    int caches = Lines(" CacheRewardVideo ");
    Play(4.9);
    EXPECT_EQ(Lines(" CacheRewardVideo "), caches);
    Play(0.2);
    EXPECT_EQ(Lines(" CacheRewardVideo "), caches + 1);
}

TEST_F(AdManager, OneDelayedInterstitialReloadIsPendingAtATime) {
    AdMedManager* ads = Launch();
    Play(1);
    int loads = House().GetStats().interstitialLoads;
    // The close asks for a reload in one second and sets the waiting flag; the failure right after
    // it asks for one in ten seconds and finds the flag set.
    ads->HandleInterstitialClosed();
    ads->HandleInterstitialFailed("test");
    EXPECT_TRUE(ads->isWaitingForInterstitialAdCache);
    Play(1.1);
    EXPECT_EQ(House().GetStats().interstitialLoads, loads + 1);
    EXPECT_FALSE(ads->isWaitingForInterstitialAdCache);
    // Runs past the ten-second mark, where a second pending reload would have raised the count.
    Play(12);
    EXPECT_EQ(House().GetStats().interstitialLoads, loads + 1) << "the 10-second request was dropped";
}
