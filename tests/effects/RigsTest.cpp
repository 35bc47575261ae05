/*
 * Builds the snake, ladder and mascot skeletons and checks their bones, rest poses and animations
 * by playing them in an engine. Posed puts a skeleton on an object, and its helpers read a named
 * bone's position or alpha after the engine has advanced the animation. The last test leaves the
 * engine out and calls the rig builders from several threads at once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "effects/LadderRig.h"
#include "effects/MascotRig.h"
#include "effects/SnakeRig.h"
#include "engine/Engine.h"

using namespace engine;

namespace {

struct Posed {
    Engine engine;
    // Members are initialised in declaration order, so engine must stay above ska, whose
    // initialiser creates an object in it.
    SkeletonAnimation* ska = engine.CreateObject("rig")->AddComponent<SkeletonAnimation>();
    explicit Posed(std::shared_ptr<const SkeletonData> data) { ska->SetSkeleton(std::move(data)); }
    Vec2 At(const std::string& bone) const {
        const auto& p = ska->WorldBones()[ska->Data()->FindBone(bone)];
        return {p.tx, p.ty};
    }
    float Alpha(const std::string& bone) const { return ska->WorldBones()[ska->Data()->FindBone(bone)].alpha; }
    // Plays once on track 0 without looping and then advances the clock. Later RunFor calls
    // continue the same animation, which is how tests look at several moments of one play.
    void Play(const char* name, double seconds) {
        ska->GetState()->SetAnimation(0, name, false);
        engine.RunFor(seconds, 0.01);
    }
};

float Distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

TEST(SnakeRig, ASnakeLiesFromItsHeadSquareToItsTailSquareOnAChainOfBones) {
    struct Case {
        Vec2 headToTail;
    } cases[] = {{{-3, -2}}, {{0, -7}}, {{5, -1}}, {{-0.5f, -9}}};
    for (auto& c : cases) {
        Posed snake(SnakeRig::Build(c.headToTail, 1));
        const SkeletonData& d = *snake.ska->Data();
        int bodies = 0;
        // rfind with position 0 can match only at the start of the name, so this counts the bones
        // whose names begin with "body".
        for (auto& b : d.bones) bodies += b.name.rfind("body", 0) == 0;
        EXPECT_GE(bodies, SnakeRig::MinBodyBones);
        // Each body bone hangs from the one before: a chain, not a row.
        for (int i = 1; i < bodies; ++i)
            EXPECT_EQ(d.bones[d.FindBone("body" + std::to_string(i))].parent, d.FindBone("body" + std::to_string(i - 1)));
        EXPECT_LT(Distance(snake.At("head"), {0, 0}), 1e-3f);
        // The chain is numbered from the tail: body0 sits at the tail square, while the head rests
        // at the origin.
        EXPECT_LT(Distance(snake.At("body0"), c.headToTail), 1e-3f);
        EXPECT_GE(d.FindBone("jaw"), 0);
        EXPECT_TRUE(d.FindAnimation("bite"));
        EXPECT_TRUE(d.FindAnimation("rest"));
    }
}

TEST(SnakeRig, TheBiteLungesTheHeadOpensTheJawWavesTheBodyAndEndsAtRest) {
    Posed snake(SnakeRig::Build({-2, -4}, 0));
    Vec2 headRest = snake.At("head");
    Vec2 jawRest = snake.At("tongue");
    // body5 stands for the middle of the body, so the wave is tested away from both ends.
    Vec2 midRest = snake.At("body5");
    snake.Play("bite", 0.3);
    EXPECT_GT(Distance(snake.At("head"), headRest), 0.2f);
    EXPECT_GT(Distance(snake.At("body5"), midRest), 0.01f);
    EXPECT_NE(snake.At("tongue").x, jawRest.x);
    engine::SkeletonData::Animation const* bite = snake.ska->Data()->FindAnimation("bite");
    EXPECT_FLOAT_EQ(bite->duration, SnakeRig::BiteSeconds);
    // Together with the first 0.3 s this makes 1.3 s, after which the bones must be back where
    // they were before the bite.
    snake.engine.RunFor(1.0, 0.01);
    EXPECT_LT(Distance(snake.At("head"), headRest), 1e-3f);
    EXPECT_LT(Distance(snake.At("body5"), midRest), 1e-3f);
}

TEST(LadderRig, ALadderHasTwoRailsAndRungsThatLightFromTheFootUp) {
    Posed ladder(LadderRig::Build({1, 5}));
    const SkeletonData& d = *ladder.ska->Data();
    EXPECT_GE(d.FindBone("railLeft"), 0);
    EXPECT_GE(d.FindBone("railRight"), 0);
    int rungs = LadderRig::RungCount(std::hypot(1.0f, 5.0f));
    EXPECT_GE(rungs, 10);
    ASSERT_GE(d.FindBone("rung" + std::to_string(rungs - 1)), 0);
    // Rungs and glows are numbered from the foot, starting at 0, so the highest has index rungs -
    // 1.
    std::string top = "glow" + std::to_string(rungs - 1);
    EXPECT_FLOAT_EQ(ladder.Alpha("glow0"), 0);
    EXPECT_FLOAT_EQ(ladder.Alpha(top), 0);
    // The rise is sampled twice: at 0.3 s only the foot glows and the top is still dark, and at
    // 1.0 s the light has reached the top.
    ladder.Play("rise", 0.3);
    EXPECT_GT(ladder.Alpha("glow0"), 0.9f);
    EXPECT_LT(ladder.Alpha(top), 0.1f);
    ladder.engine.RunFor(0.7, 0.01);
    EXPECT_GT(ladder.Alpha(top), 0.9f);
    ladder.Play("rest", 0.5);
    EXPECT_FLOAT_EQ(ladder.Alpha("glow0"), 0);
    // The top rung sits near the top square.
    EXPECT_LT(Distance(ladder.At(top), {1, 5}), 0.5f);
}

TEST(MascotRig, TheMascotHasItsFiveAnimationsInStateOrder) {
    auto d = MascotRig::Build();
    const char* names[] = {"appear", "idle", "blink", "attack", "none"};
    for (const char* n : names) EXPECT_TRUE(d->FindAnimation(n)) << n;
    Posed mascot(d);
    EXPECT_FLOAT_EQ(mascot.Alpha("eyelid"), 0);
    mascot.Play("blink", 0.15);
    EXPECT_FLOAT_EQ(mascot.Alpha("eyelid"), 1);
}

// Every match scene asks for its board's rigs, and bots and test devices
// build match scenes on threads of their own at the same moment: each gets
// the rig it asked for, the same one a lone caller gets.
TEST(Rigs, EnginesOnSeveralThreadsGetTheRigsTheyAskFor) {
    constexpr int Threads = 6;
    constexpr int Shapes = 60;
    // These offsets are hundreds of units long, far larger than those in the tests above, so no
    // earlier test has already asked for the same rigs.
    auto snakeAt = [](int i) { return Vec2{40.0f + 7.0f * i, -300.0f - 3.0f * i}; };
    auto ladderAt = [](int i) { return Vec2{-20.0f - 5.0f * i, 250.0f + 9.0f * i}; };
    // Each thread writes only its own element, so the counters need no lock. They are read after
    // every thread has been joined.
    std::vector<int> wrong(Threads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < Shapes; ++i) {
                // Each thread visits all 60 shapes but starts 7 further on than the one before:
                // thread 0 begins at shape 0, thread 1 at 7, thread 5 at 35. The same shape is
                // thus requested by different threads in a different order.
                int shape = (i + t * 7) % Shapes;
                auto snake = SnakeRig::Build(snakeAt(shape), shape % 3);
                auto ladder = LadderRig::Build(ladderAt(shape));
                float snakeLength = std::hypot(snakeAt(shape).x, snakeAt(shape).y);
                if (!snake || !ladder || snake->FindBone("head") < 0) ++wrong[t];
                else if (snake.get() != SnakeRig::Build(snakeAt(shape), shape % 3).get()) ++wrong[t];
                else if (static_cast<int>(snake->bones.size()) < SnakeRig::BodyBoneCount(snakeLength)) ++wrong[t];
            }
        });
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < Threads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}
