/*
 * Checks how the ladder and snake characters play their short animations and return to rest. The
 * first request on a character also initialises it and plays the rest pose before anything else,
 * so each history begins with one extra "rest". LadderRise and SnakeBite then play their animation
 * and go back to rest after a wait, while SetAnimation plays what it is told with no timed return.
 * The waits of the two differ when calls overlap: each rise keeps its own, whereas a new bite
 * replaces the one before.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/BoardCharacterController.h"
#include "effects/EffectsContent.h"
#include "engine/Engine.h"
#include "engine/Log.h"

using namespace engine;

namespace {

constexpr double Frame = 0.02;

struct CharacterFixture : ::testing::Test {
    Engine engine;

    BoardCharacterController* Ladder() {
        GameObject* o = effects::BuildLadderCharacter(engine, LaddersData{3, 22}, nullptr);
        return o->GetComponent<BoardCharacterController>();
    }
    BoardCharacterController* Snake() {
        GameObject* o = effects::BuildSnakeCharacter(engine, SnakesData{16, 6}, nullptr);
        return o->GetComponent<BoardCharacterController>();
    }
    // A reference to the live history, which grows as the engine runs; read it after the last
    // frame of interest.
    static const std::vector<AnimationState::Played>& Played(BoardCharacterController* c) {
        return c->ska->GetState()->History();
    }
};

}  // namespace

TEST_F(CharacterFixture, TheFirstLadderRiseOnAFreshLadderPlaysRestThenRiseThenRestASecondLater) {
    BoardCharacterController* ladder = Ladder();
    EXPECT_FALSE(ladder->Initialized);
    // Half a second without a request plays nothing, which is why the first entry below carries
    // the time of the call and not of the build.
    engine.RunFor(0.5, Frame);
    double t0 = engine.GetTime().time;
    ladder->LadderRise();
    EXPECT_TRUE(ladder->Initialized);
    engine.RunFor(1.2, Frame);
    const auto& played = Played(ladder);
    ASSERT_EQ(played.size(), 3u);
    EXPECT_EQ(played[0].animation, "rest");
    EXPECT_EQ(played[1].animation, "rise");
    EXPECT_DOUBLE_EQ(played[0].time, t0);
    EXPECT_DOUBLE_EQ(played[1].time, t0);
    EXPECT_EQ(played[2].animation, "rest");
    // Waits end on a frame, so the return can be up to one frame off; the small extra absorbs
    // rounding.
    EXPECT_NEAR(played[2].time, t0 + 1.0, Frame + 1e-6);
    for (auto& p : played) EXPECT_FALSE(p.loop);
}

TEST_F(CharacterFixture, TwoRisesWithinASecondEachReturnToRestASecondAfterTheirCall) {
    BoardCharacterController* ladder = Ladder();
    engine.RunFor(0.1, Frame);
    double t0 = engine.GetTime().time;
    ladder->LadderRise();
    // The second rise comes 0.4 seconds after the first, while the first wait is still running. It
    // neither cancels nor delays that wait, so the returns to rest are also 0.4 seconds apart.
    engine.RunFor(0.4, Frame);
    double t1 = engine.GetTime().time;
    ladder->LadderRise();
    engine.RunFor(1.5, Frame);
    std::vector<double> rests;
    for (auto& p : Played(ladder))
        if (p.animation == "rest") rests.push_back(p.time);
    ASSERT_EQ(rests.size(), 3u);  // the first request's rest pose, then one per call
    EXPECT_NEAR(rests[1], t0 + 1.0, Frame + 1e-6);
    EXPECT_NEAR(rests[2], t1 + 1.0, Frame + 1e-6);
}

TEST_F(CharacterFixture, ASnakeBiteShowsForTheTokensAbsenceThenRests) {
    BoardCharacterController* snake = Snake();
    engine.RunFor(0.1, Frame);
    double t0 = engine.GetTime().time;
    snake->SnakeBite();
    // 0.6 seconds is half of the 1.2 second bite; the further 0.8 brings the total to 1.4, past
    // its end.
    engine.RunFor(0.6, Frame);
    EXPECT_EQ(snake->ska->GetState()->GetCurrent(0)->animation, "bite");
    engine.RunFor(0.8, Frame);
    const auto& played = Played(snake);
    ASSERT_EQ(played.size(), 3u);
    EXPECT_EQ(played[1].animation, "bite");
    EXPECT_EQ(played[2].animation, "rest");
    EXPECT_NEAR(played[2].time, t0 + 1.2, Frame + 1e-6);
}

TEST_F(CharacterFixture, ASecondBiteRestartsTheBiteAndItsWait) {
    BoardCharacterController* snake = Snake();
    engine.RunFor(0.1, Frame);
    snake->SnakeBite();
    // The second bite falls inside the first one's 1.2 second wait. If that wait went on, a "rest"
    // would cut in 0.4 seconds after the second bite; the history must show just one closing rest.
    engine.RunFor(0.8, Frame);
    double t1 = engine.GetTime().time;
    snake->SnakeBite();
    engine.RunFor(1.5, Frame);
    std::vector<std::string> names;
    for (auto& p : Played(snake)) names.push_back(p.animation);
    EXPECT_EQ(names, (std::vector<std::string>{"rest", "bite", "bite", "rest"}));
    EXPECT_NEAR(Played(snake).back().time, t1 + 1.2, Frame + 1e-6);
}

TEST_F(CharacterFixture, AnIndexOutsideTheListIsIgnoredWithALogLine) {
    BoardCharacterController* snake = Snake();
    // Capture starts before the first request. The out-of-range index is rejected, yet the request
    // still initialises the character, so the rest pose plays once.
    LogCapture log;
    snake->SetAnimation(4, false);
    snake->SetAnimation(-1, true);
    EXPECT_TRUE(log.Contains("'s16' has no animation 4"));
    EXPECT_TRUE(log.Contains("'s16' has no animation -1"));
    // Only the first request's rest pose played.
    ASSERT_EQ(Played(snake).size(), 1u);
    EXPECT_EQ(Played(snake)[0].animation, "rest");
}

TEST_F(CharacterFixture, TheTimeScaleFollowsTheListOnlyWhenItsLengthMatches) {
    // These characters have two animations. An empty list, a shorter one and a longer one are
    // ignored as a whole and the scale stays 1; only a list of exactly two is looked up by
    // animation index.
    struct Case {
        std::vector<float> scales;
        int animation;
        float expected;
    } cases[] = {
        {{}, 0, 1.0f},
        {{2.0f}, 0, 1.0f},
        {{2.0f, 0.5f, 3.0f}, 0, 1.0f},
        {{2.0f, 0.5f}, 0, 2.0f},
        {{2.0f, 0.5f}, 1, 0.5f},
    };
    for (auto& c : cases) {
        // A fresh engine and ladder for each case, so that no scale carries over from the one
        // before.
        Engine e;
        auto* ladder = effects::BuildLadderCharacter(e, LaddersData{3, 22}, nullptr)
                           ->GetComponent<BoardCharacterController>();
        ladder->TimescaleList = c.scales;
        ladder->SetAnimation(c.animation, false);
        EXPECT_FLOAT_EQ(ladder->ska->GetState()->timeScale, c.expected) << c.scales.size() << " " << c.animation;
    }
}

TEST_F(CharacterFixture, ALoopingRequestKeepsPlaying) {
    BoardCharacterController* ladder = Ladder();
    // Index 0 is the rise. Asked for directly and looping, it gets no timed return to rest, so
    // after 3.5 seconds it is still current and not marked completed.
    ladder->SetAnimation(0, true);
    engine.RunFor(3.5, Frame);
    const auto* current = ladder->ska->GetState()->GetCurrent(0);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->animation, "rise");
    EXPECT_TRUE(current->loop);
    EXPECT_FALSE(current->completed);
}
