/*
 * Checks which clips the SoundManager plays, when and where, by reading the engine's audio history
 * instead of listening. The fixture builds a manager for two snakes and two ladders. A test notes
 * the time, asks for an effect, steps the engine past the last delayed sound and looks at what was
 * heard since. The Sound preference and the time scale are changed midway to show which sounds are
 * decided at the call and which when they fall due.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/EffectsContent.h"
#include "effects/SoundManager.h"
#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "game/GameManager.h"
#include "game/PrefKeys.h"

using namespace engine;

namespace {

constexpr double Frame = 0.01;

struct SoundFixture : ::testing::Test {
    Engine engine;
    SoundManager* sound = nullptr;

    SoundFixture() {
        std::vector<SnakesData> snakes = {{16, 6}, {47, 26}};
        std::vector<LaddersData> ladders = {{3, 22}, {8, 30}};
        sound = effects::BuildSoundManager(engine, snakes, ladders)->GetComponent<SoundManager>();
    }
    struct Heard {
        std::string clip;
        double time;
    };
    // Returns what began at or after the given time, with clip name and start time. Taking Now()
    // just before a call therefore includes the sounds that the call plays at once.
    std::vector<Heard> HeardSince(double from) {
        std::vector<Heard> out;
        for (auto& p : engine.GetAudio().History())
            if (p.time >= from) out.push_back({p.clip, p.time});
        return out;
    }
    double Now() const { return engine.GetTime().time; }
    // ASSERT_TRUE returns from the function it stands in, so this helper has to return void.
    void SetSound(int v) { ASSERT_TRUE(engine.Prefs().SetInt(PrefKeys::Sound, v)); }
};

// The clip heard at about `at` (within a frame) with that name.
bool HeardAt(const std::vector<SoundFixture::Heard>& heard, const std::string& clip, double at) {
    // Accepts a start up to two frames late but not early, apart from rounding: a sound due at
    // 0.35 s may begin between 0.35 s and 0.37 s.
    for (auto& h : heard)
        if (h.clip == clip && h.time >= at - 1e-9 && h.time <= at + 2 * Frame) return true;
    return false;
}

int CountOf(const std::vector<SoundFixture::Heard>& heard, const std::string& clip) {
    int n = 0;
    for (auto& h : heard) n += h.clip == clip;
    return n;
}

}  // namespace

TEST_F(SoundFixture, EveryClipIsThereAndTheVoiceListsMatchTheTables) {
    for (const auto* clip : {&sound->diceSound, &sound->snakeSound, &sound->ladderUpSound, &sound->ladderDownSound,
                             &sound->clapSound, &sound->oops, &sound->aha}) {
        ASSERT_TRUE(*clip);
        EXPECT_GT((*clip)->samples.size(), 1000u) << (*clip)->name;
    }
    EXPECT_EQ(sound->snakeDialogue.size(), 2u);
    EXPECT_EQ(sound->ladderDialogue.size(), 2u);
    for (auto& c : sound->snakeDialogue) EXPECT_TRUE(c);
    for (auto& c : sound->ladderDialogue) EXPECT_TRUE(c);
    EXPECT_EQ(sound->gameObject->Name(), "SoundManager");
}

TEST_F(SoundFixture, ASnakePlaysHissAndOopsAtOnceAndItsVoiceLineAQuarterSecondLater) {
    engine.RunFor(0.1, Frame);
    double t0 = Now();
    sound->PlaySnakeSound(1);
    engine.RunFor(0.6, Frame);
    auto heard = HeardSince(t0);
    // The exact count matters as much as the times, since it rules out extra or doubled sounds
    // that the checks below would not notice.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_TRUE(HeardAt(heard, sound->snakeSound->name, t0));
    EXPECT_TRUE(HeardAt(heard, sound->oops->name, t0));
    EXPECT_TRUE(HeardAt(heard, sound->snakeDialogue[1]->name, t0 + 0.25));
}

TEST_F(SoundFixture, ALadderPlaysItsFourSoundsOnTheirTimeline) {
    engine.RunFor(0.1, Frame);
    double t0 = Now();
    sound->PlayLadderSound(0);
    // The last sound is due 1.0 s after the call, so the run must last longer than that.
    engine.RunFor(1.3, Frame);
    auto heard = HeardSince(t0);
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_TRUE(HeardAt(heard, sound->ladderUpSound->name, t0));
    EXPECT_TRUE(HeardAt(heard, sound->aha->name, t0));
    EXPECT_TRUE(HeardAt(heard, sound->ladderDialogue[0]->name, t0 + 0.25));
    EXPECT_TRUE(HeardAt(heard, sound->ladderDownSound->name, t0 + 1.0));
}

TEST_F(SoundFixture, WithSoundOffNothingPlaysAtAll) {
    SetSound(0);
    engine.RunFor(0.1, Frame);
    sound->PlayDiceSound();
    sound->PlaySnakeSound(0);
    sound->PlayLadderSound(1);
    sound->PlayClapSound();
    sound->PlaySound(sound->clapSound, 0.5f);
    // The wait is longer than the longest delay, so a sound that was merely postponed would show
    // up too.
    engine.RunFor(2.0, Frame);
    EXPECT_TRUE(engine.GetAudio().History().empty());
}

TEST_F(SoundFixture, SwitchedOffDuringALadderTheVoiceStillPlaysButTheLadderDownDoesNot) {
    engine.RunFor(0.1, Frame);
    double t0 = Now();
    sound->PlayLadderSound(1);
    engine.RunFor(0.1, Frame);
    // At 0.1 s the voice line and the ladder-down sound are both still pending. The voice line
    // plays at 0.25 s regardless, while the ladder-down sound obeys the setting at the time it is
    // due.
    SetSound(0);
    engine.RunFor(1.3, Frame);
    auto heard = HeardSince(t0);
    EXPECT_TRUE(HeardAt(heard, sound->ladderDialogue[1]->name, t0 + 0.25));
    EXPECT_EQ(CountOf(heard, sound->ladderDownSound->name), 0);
    // The three are ladder-up, "aha" and the voice line.
    EXPECT_EQ(heard.size(), 3u);
}

TEST_F(SoundFixture, SwitchedOnDuringALaddersFirstSecondOnlyTheLadderDownPlays) {
    SetSound(0);
    engine.RunFor(0.1, Frame);
    double t0 = Now();
    sound->PlayLadderSound(0);
    engine.RunFor(0.5, Frame);
    // The setting returns 0.5 s after the call, when the moment for the voice line has passed.
    // Only the ladder-down sound at 1.0 s is still to come, so it must stay scheduled even when
    // the call was made with sound off.
    SetSound(1);
    engine.RunFor(1.0, Frame);
    auto heard = HeardSince(t0);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(HeardAt(heard, sound->ladderDownSound->name, t0 + 1.0));
}

TEST_F(SoundFixture, AnyValueOtherThanOneSilencesEffects) {
    // Only the value 1 means on; a test for non-zero would let 2, -1 and 100 through.
    for (int value : {2, -1, 100}) {
        SetSound(value);
        size_t before = engine.GetAudio().History().size();
        sound->PlayDiceSound();
        engine.RunFor(0.1, Frame);
        EXPECT_EQ(engine.GetAudio().History().size(), before) << value;
    }
    SetSound(1);
    sound->PlayDiceSound();
    engine.RunFor(0.1, Frame);
    EXPECT_EQ(engine.GetAudio().History().back().clip, sound->diceSound->name);
}

TEST_F(SoundFixture, TwoSnakeBitesInQuickSuccessionOverlap) {
    engine.RunFor(0.1, Frame);
    double t0 = Now();
    sound->PlaySnakeSound(0);
    engine.RunFor(0.1, Frame);
    sound->PlaySnakeSound(1);
    engine.RunFor(0.5, Frame);
    auto heard = HeardSince(t0);
    // Each bite gives three sounds. The second bite comes at 0.1 s, before the first voice line at
    // 0.25 s, and must not cancel it; its own line follows at about 0.35 s.
    EXPECT_EQ(heard.size(), 6u);
    EXPECT_EQ(CountOf(heard, sound->snakeSound->name), 2);
    EXPECT_EQ(CountOf(heard, sound->oops->name), 2);
}

TEST_F(SoundFixture, APauseHoldsPendingEffects) {
    engine.RunFor(0.1, Frame);
    sound->PlayLadderSound(0);
    engine.RunFor(0.05, Frame);
    // At this point the two immediate sounds have played, and the voice line and ladder-down sound
    // are waiting.
    size_t early = engine.GetAudio().History().size();
    engine.SetTimeScale(0);
    engine.RunFor(3.0, Frame);
    EXPECT_EQ(engine.GetAudio().History().size(), early);
    engine.SetTimeScale(1);
    // The longest remaining wait is about 0.95 s of game time, so 1.2 s brings the total to all
    // four sounds.
    engine.RunFor(1.2, Frame);
    EXPECT_EQ(engine.GetAudio().History().size(), 4u);
}

TEST_F(SoundFixture, AVoiceLineOutsideTheListIsSkippedWithALogLine) {
    LogCapture log;
    engine.RunFor(0.1, Frame);
    sound->PlaySnakeSound(5);
    sound->PlayLadderSound(-1);
    engine.RunFor(1.2, Frame);
    EXPECT_TRUE(log.Contains("no snake voice line 5"));
    EXPECT_TRUE(log.Contains("no ladder voice line -1"));
    // The other sounds of both calls still play.
    EXPECT_EQ(engine.GetAudio().History().size(), 5u);
}

TEST_F(SoundFixture, EffectsPlayAtTheMatchCameraAndElsewhereAtTheListener) {
    // With no match controller in the scene, the sound falls back to the listener's position.
    engine.GetAudio().listener = {1, 2, 3};
    sound->PlayDiceSound();
    engine.RunFor(0.05, Frame);
    ASSERT_EQ(engine.GetAudio().History().size(), 1u);
    EXPECT_EQ(engine.GetAudio().History().back().point, Vec3(1, 2, 3));

    GameObject* camera = engine.CreateObject("Main Camera");
    // The camera has no parent, so its local position is also the world position expected below.
    camera->transform.localPosition = {0, -0.5f, -10};
    // A match controller that is not running: only its camera field is read.
    auto* gm = engine.CreateObject("GameManager")->AddComponent<GameManager>();
    gm->SetEnabled(false);
    gm->mainCamera = camera;
    sound->PlayDiceSound();
    engine.RunFor(0.05, Frame);
    EXPECT_EQ(engine.GetAudio().History().back().point, Vec3(0, -0.5f, -10));
}
