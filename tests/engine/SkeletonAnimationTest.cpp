/*
 * Plays short animations on a two-bone arm and checks the resulting bone poses, the completion
 * callbacks and the history of requests. The arm's data is built in memory and set on a component
 * before each fixture test. Requests go in through the component's animation state, the engine
 * then moves time on in fixed frames, and the world bones or callbacks are read afterwards.
 * Timeline evaluation is also checked by itself, with no engine.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SkeletonAnimation.h"

using namespace engine;
using Property = SkeletonData::Timeline::Property;

namespace {

// A two-bone arm: a shoulder at the origin and a forearm one unit along it.
std::shared_ptr<const SkeletonData> Arm() {
    auto d = std::make_shared<SkeletonData>();
    d->name = "arm";
    // Each bone gives its parent by index: -1 makes the shoulder a root, 0 hangs the forearm on
    // the shoulder.
    d->bones = {{"shoulder", -1, {0, 0}, 0, {1, 1}, 1, 1}, {"forearm", 0, {1, 0}, 0, {1, 1}, 1, 1}};
    d->animations.push_back({"raise", 1.0f, {{0, Property::Rotation, {{0, 0}, {1, 90}}}}});
    d->animations.push_back({"fade", 0.5f, {{1, Property::Alpha, {{0, 1}, {0.5f, 0}}}}});
    // Two bones change at once: halfway, at 1 s, the shoulder's x scale is 2 and the forearm's y
    // is 0.5.
    d->animations.push_back({"stretch", 2.0f, {{0, Property::ScaleX, {{0, 1}, {2, 3}}}, {1, Property::Y, {{0, 0}, {2, 1}}}}});
    return d;
}

struct SkeletonFixture : ::testing::Test {
    Engine engine;
    // Made through the engine, so it must stay declared after it.
    SkeletonAnimation* ska = engine.CreateObject("arm")->AddComponent<SkeletonAnimation>();
    SkeletonFixture() { ska->SetSkeleton(Arm()); }
    const SkeletonAnimation::Pose& Bone(int i) const { return ska->WorldBones()[i]; }
};

}  // namespace

TEST(SkeletonTimeline, KeysInterpolateLinearlyAndHoldAtBothEnds) {
    SkeletonData::Timeline tl{0, Property::X, {{0.5f, 2}, {1.5f, 4}}};
    struct Case {
        float t, value;
    } cases[] = {{0, 2}, {0.5f, 2}, {1.0f, 3}, {1.5f, 4}, {9, 4}};
    for (auto& c : cases) EXPECT_FLOAT_EQ(tl.Evaluate(c.t), c.value) << c.t;
    // A timeline with no keys evaluates to 0.
    EXPECT_FLOAT_EQ(SkeletonData::Timeline{}.Evaluate(1), 0);
}

TEST_F(SkeletonFixture, TheRestPoseChainsChildBonesOntoTheirParents) {
    ASSERT_EQ(ska->WorldBones().size(), 2u);
    EXPECT_FLOAT_EQ(Bone(1).tx, 1);
    EXPECT_FLOAT_EQ(Bone(1).ty, 0);
}

TEST_F(SkeletonFixture, RotatingAParentCarriesItsChild) {
    ska->GetState()->SetAnimation(0, "raise", false);
    engine.RunFor(1.0, 0.05);
    // The shoulder now stands at 90 degrees, which swings the forearm's offset from (1, 0) to (0,
    // 1).
    EXPECT_NEAR(Bone(1).tx, 0, 1e-5);
    EXPECT_NEAR(Bone(1).ty, 1, 1e-5);
}

TEST_F(SkeletonFixture, ScaleMultipliesAndPositionAdds) {
    ska->GetState()->SetAnimation(0, "stretch", false);
    engine.RunFor(1.0, 0.05);
    EXPECT_NEAR(Bone(0).a, 2, 1e-4);
    EXPECT_NEAR(Bone(1).tx, 2, 1e-4);   // the forearm's offset is stretched with the shoulder
    EXPECT_NEAR(Bone(1).ty, 0.5f, 1e-4);
}

TEST_F(SkeletonFixture, AlphaReplacesTheRestAlphaAndChildrenInheritIt) {
    ska->GetState()->SetAnimation(0, "fade", false);
    engine.RunFor(0.25, 0.05);
    EXPECT_NEAR(Bone(1).alpha, 0.5f, 1e-4);
    EXPECT_FLOAT_EQ(Bone(0).alpha, 1);
}

TEST_F(SkeletonFixture, AnUnknownAnimationIsLoggedAndIgnored) {
    LogCapture log;
    ska->GetState()->SetAnimation(0, "raise", false);
    EXPECT_FALSE(ska->GetState()->SetAnimation(0, "wave", true));
    EXPECT_TRUE(log.Contains("no animation 'wave' in skeleton 'arm'"));
    // The refused request leaves the current animation in place and adds nothing to the history.
    EXPECT_EQ(ska->GetState()->GetCurrent(0)->animation, "raise");
    EXPECT_EQ(ska->GetState()->History().size(), 1u);
}

TEST_F(SkeletonFixture, AOneShotCompletesOnceAndALoopEachTimeRound) {
    std::vector<std::string> completed;
    ska->GetState()->AddCompleteListener([&](const std::string& a) { completed.push_back(a); });
    ska->GetState()->SetAnimation(0, "raise", false);
    engine.RunFor(3.0, 0.05);
    EXPECT_EQ(completed, std::vector<std::string>{"raise"});
    completed.clear();
    ska->GetState()->SetAnimation(0, "fade", true);
    engine.RunFor(2.05, 0.05);
    // Rounds of 0.5 s end at 0.5, 1, 1.5 and 2 s; the run goes one 0.05 s frame past the last.
    EXPECT_EQ(completed.size(), 4u);
}

TEST_F(SkeletonFixture, TheTimeScaleSpeedsPlaybackAndAPauseHoldsIt) {
    std::vector<double> at;
    ska->GetState()->AddCompleteListener([&](const std::string&) { at.push_back(engine.GetTime().time); });
    ska->GetState()->timeScale = 2;
    ska->GetState()->SetAnimation(0, "raise", false);
    engine.RunFor(0.3, 0.05);
    engine.SetTimeScale(0);
    engine.RunFor(2.0, 0.05);
    EXPECT_TRUE(at.empty());
    engine.SetTimeScale(1);
    engine.RunFor(0.3, 0.05);
    ASSERT_EQ(at.size(), 1u);
    // The first 0.3 s at double speed plays 0.6 s; the other 0.4 s takes 0.2 s more. Game time
    // stands still during the pause, so the end falls near 0.5, give or take one frame.
    EXPECT_NEAR(at[0], 0.5, 0.051);
}

TEST_F(SkeletonFixture, AListenerMaySetTheNextAnimationAndRemoveItself) {
    int id = 0;
    // The listener captures id by reference, as id gets its value only once the listener has been
    // added.
    id = ska->GetState()->AddCompleteListener([&](const std::string& a) {
        if (a == "fade") ska->GetState()->SetAnimation(0, "raise", false);
        ska->GetState()->RemoveCompleteListener(id);
    });
    ska->GetState()->SetAnimation(0, "fade", false);
    engine.RunFor(3.0, 0.05);
    const auto& h = ska->GetState()->History();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[1].animation, "raise");
}

TEST_F(SkeletonFixture, RequestsAreStampedWithTheGameTime) {
    engine.RunFor(1.0, 0.1);
    ska->GetState()->SetAnimation(0, "raise", false);
    EXPECT_NEAR(ska->GetState()->History().back().time, engine.GetTime().time, 1e-9);
}
