/*
 * Checks small UI components by attaching each to objects of a real Engine, moving time by hand
 * and reading the fields they change. A component acts when it is added or when the engine is
 * ticked, so the number and length of the ticks before a check are part of the test. The later
 * tests follow one kept object through scene loads, repeated copies, several engines and its own
 * destruction.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/Audio.h"
#include "engine/AudioSource.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/TextMesh.h"
#include "ui/BackgroundScrollEffect.h"
#include "ui/CircleTest.h"
#include "ui/DontDestroyObject.h"
#include "ui/NameToTextMesh.h"

using namespace engine;

namespace {

constexpr double Frame = 1.0 / 60;

struct SmallBehaviours : ::testing::Test {
    Engine engine;
};

}  // namespace

TEST_F(SmallBehaviours, ALabelShowsItsObjectsNameWithoutControlCharacters) {
    struct Case {
        const char* name;
        const char* shown;
    } cases[] = {{"42", "42"}, {"101", "101"}, {"Ann\nINFO forged", "AnnINFO forged"}, {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}};
    std::vector<TextMesh*> meshes;
    for (const Case& c : cases) {
        GameObject* o = engine.CreateObject(c.name);
        meshes.push_back(o->AddComponent<TextMesh>());
        o->AddComponent<NameToTextMesh>();
    }
    engine.Tick(Frame);
    for (size_t i = 0; i < meshes.size(); ++i) EXPECT_EQ(meshes[i]->text, cases[i].shown) << cases[i].name;
}

TEST_F(SmallBehaviours, TheBackgroundScrollsByFactorTextureWidthsPerSecond) {
    GameObject* o = engine.CreateObject("Background");
    auto* rend = o->AddComponent<Renderer>();
    auto* scroll = o->AddComponent<BackgroundScrollEffect>();
    engine.Tick(0);  // Start finds the renderer
    engine.RunFor(2.0, 0.01);
    // Nothing sets the factor here, so 0.1 after 2 seconds holds the default to 0.05 widths per
    // second.
    EXPECT_NEAR(rend->mainTextureOffset.x, 0.1f, 1e-4);
    EXPECT_EQ(rend->mainTextureOffset.y, 0);
    EXPECT_EQ(scroll->rend, rend);
}

TEST_F(SmallBehaviours, ARepeatingBackgroundKeepsItsOffsetWithinOneWidthAndStillMoves) {
    GameObject* wrapped = engine.CreateObject("Wrapped");
    auto* repeat = wrapped->AddComponent<Renderer>();
    wrapped->AddComponent<BackgroundScrollEffect>()->factor = 0.5f;
    GameObject* open = engine.CreateObject("Open");
    auto* once = open->AddComponent<Renderer>();
    // Without wrap the offset may grow: 0.5 x 3 seconds gives 1.5 here, while the repeating one
    // drops the whole width and reads 0.5.
    once->wrap = false;
    open->AddComponent<BackgroundScrollEffect>()->factor = 0.5f;
    engine.Tick(0);
    engine.RunFor(3.0, 0.01);  // 1.5 widths
    EXPECT_NEAR(repeat->mainTextureOffset.x, 0.5f, 1e-3);
    EXPECT_NEAR(once->mainTextureOffset.x, 1.5f, 1e-3);

    // After days of scrolling a frame's step must still move the picture.
    auto* scroll = wrapped->GetComponent<BackgroundScrollEffect>();
    scroll->factor = 0.05f;
    // Near 20000 neighbouring floats lie about 0.00195 apart, and a frame adds only 0.05 / 60 =
    // 0.00083, under half that gap. Such a step would round away, so the picture moves on only if
    // t is brought back to a small value.
    scroll->t = 20000.25f;
    float before = scroll->t;
    engine.Tick(Frame);
    EXPECT_NE(repeat->mainTextureOffset.x, before);
    EXPECT_LT(repeat->mainTextureOffset.x, 1.0f);
    // The second tick is the one that shows movement, since the first also changes the offset by
    // wrapping it from 20000.25 to about 0.25.
    float after = repeat->mainTextureOffset.x;
    engine.Tick(Frame);
    EXPECT_GT(repeat->mainTextureOffset.x, after);
}

TEST_F(SmallBehaviours, TheCountdownRingLosesASecondEachSecondAndStaysEmptyAtZero) {
    LogCapture log;
    GameObject* o = engine.CreateObject("Ring");
    auto* image = o->AddComponent<Image>();
    auto* ring = o->AddComponent<CircleTest>();
    ring->totalTime = 30;
    engine.Tick(0);  // Start: the first step comes one second later
    // 0.99 and then 0.02 seconds bracket the step at one second, which shows that it does not come
    // early.
    engine.FastForward(0.99);
    EXPECT_EQ(ring->totalTime, 30);
    EXPECT_EQ(image->FillAmount(), 1);
    engine.FastForward(0.02);
    EXPECT_EQ(ring->totalTime, 29);
    EXPECT_FLOAT_EQ(image->FillAmount(), 29.0f / 30);
    EXPECT_EQ(log.Count("Time percentage: 0.966667"), 1);
    engine.FastForward(29);
    // The clock now stands at 30.01 seconds, just past the thirtieth step.
    EXPECT_EQ(ring->totalTime, 0);
    EXPECT_EQ(image->FillAmount(), 0);
    engine.FastForward(5);
    EXPECT_EQ(ring->totalTime, 0);
    EXPECT_EQ(image->FillAmount(), 0);
    // One message comes from the step that reaches zero and five from the 5 seconds after it, so
    // the steps go on while the ring stays empty.
    EXPECT_EQ(log.Count("Time percentage: 0"), 6);
}

TEST_F(SmallBehaviours, AKeptObjectSurvivesLoadsAndASecondCopyRemovesItselfSilently) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = "menu-music";
    clip->samples.assign(100, 0);
    // The builder runs again at the second visit to Menu and makes a second Keeper with the same
    // clip.
    engine.RegisterScene("Menu", [clip](Engine& e) {
        GameObject* o = e.CreateObject("Keeper");
        o->AddComponent<DontDestroyObject>();
        o->AddComponent<AudioSource>()->clip = clip;
    });
    engine.RegisterScene("Match", [](Engine& e) { e.CreateObject("Board"); });

    engine.LoadScene("Menu");
    engine.Tick(Frame);
    engine.Tick(Frame);
    GameObject* first = engine.Find("Keeper");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(DontDestroyObject::Instance(engine), first);

    engine.LoadScene("Match");
    engine.Tick(Frame);
    EXPECT_EQ(engine.Find("Keeper"), first);

    engine.LoadScene("Menu");
    engine.Tick(Frame);
    engine.Tick(Frame);
    EXPECT_EQ(engine.FindAll("Keeper", true).size(), 1u);
    EXPECT_EQ(engine.Find("Keeper"), first);
    EXPECT_EQ(DontDestroyObject::Instance(engine), first);
    // The copy never started its music: one voice, started once.
    EXPECT_EQ(engine.GetAudio().PlayingVoiceCount(), 1);
    // The history is checked as well, because a voice that started and was cut off would no longer
    // count as playing.
    int starts = 0;
    for (const auto& played : engine.GetAudio().History())
        if (played.clip == "menu-music") ++starts;
    EXPECT_EQ(starts, 1);
}

TEST_F(SmallBehaviours, EachEngineKeepsItsOwnSurvivor) {
    Engine other;
    auto build = [](Engine& e) {
        GameObject* o = e.CreateObject("Keeper");
        o->AddComponent<DontDestroyObject>();
        return o;
    };
    GameObject* mine = build(engine);
    GameObject* theirs = build(other);
    // Read without a tick: the object is claimed as survivor while its component is being added.
    EXPECT_EQ(DontDestroyObject::Instance(engine), mine);
    EXPECT_EQ(DontDestroyObject::Instance(other), theirs);
    EXPECT_TRUE(mine->ActiveSelf());
    EXPECT_TRUE(theirs->ActiveSelf());
}

// Bots and test devices run engines on threads of their own in one process:
// each engine's menu visits, with copies coming and going, keep its own
// survivor while the others do the same at the same moment.
TEST(KeptObjects, EnginesOnSeveralThreadsEachKeepTheirOwnSurvivor) {
    constexpr int Threads = 6;
    constexpr int Visits = 300;
    // Each thread writes only its own element, so the counts need no lock, and they are read after
    // the joins.
    std::vector<int> wrong(Threads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([t, &wrong] {
            Engine e;
            GameObject* first = nullptr;
            for (int visit = 0; visit < Visits; ++visit) {
                GameObject* o = e.CreateObject("Keeper");
                o->AddComponent<DontDestroyObject>();
                e.Tick(Frame);
                // The first visit's object must stay the survivor; by the end of the tick each
                // later copy has to be gone.
                if (!first) first = o;
                if (DontDestroyObject::Instance(e) != first || e.FindAll("Keeper", true).size() != 1u) ++wrong[t];
            }
        });
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < Threads; ++t) EXPECT_EQ(wrong[t], 0) << "engine " << t;
}

TEST_F(SmallBehaviours, ANewCopyIsKeptOnceTheSurvivorIsGone) {
    GameObject* first = engine.CreateObject("Keeper");
    first->AddComponent<DontDestroyObject>();
    engine.Destroy(first);
    engine.Tick(Frame);
    // The record must be empty once the survivor is destroyed; otherwise the next copy would
    // remove itself and no Keeper would be left.
    EXPECT_EQ(DontDestroyObject::Instance(engine), nullptr);
    GameObject* second = engine.CreateObject("Keeper");
    second->AddComponent<DontDestroyObject>();
    EXPECT_EQ(DontDestroyObject::Instance(engine), second);
    EXPECT_TRUE(second->SurvivesSceneLoad());
}
