#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "../game/MatchHarness.h"
#include "engine/Button.h"
#include "engine/UiRaycast.h"
#include "ReadyAds.h"
#include "services/AdMedManager.h"

// Leaving a match and the back key, played through taps on the screen: a
// tap lands on whatever lies on top at that point, as a player's would.
namespace {

constexpr double Frame = 1.0 / 60;

struct Leaving : ::testing::Test {
    MatchHarness m{Options()};

    static MatchOptions Options() {
        MatchOptions o;
        o.playMode = 0;  // against a bot, who plays on while nobody holds the match
        o.players = 2;
        return o;
    }
    // The scenes a match leads to. (Registered only where a test leaves: the
    // advertising manager opens "MainMenu" when it is created, if it can.)
    void Destinations() {
        m.engine.RegisterScene("Tutorial", [](engine::Engine&) {});
        m.engine.RegisterScene("MainMenu", [](engine::Engine&) {});
    }
    engine::GameObject* Find(const std::string& path) {
        engine::GameObject* o = m.engine.FindIncludingInactive(path.substr(0, path.find('/')));
        if (o && path.find('/') != std::string::npos) o = o->FindChild(path.substr(path.find('/') + 1));
        return o;
    }
    // Taps the middle of an object, as a finger would: whatever is on top there takes it.
    void Tap(const std::string& path) {
        engine::GameObject* o = Find(path);
        ASSERT_NE(o, nullptr) << path;
        const engine::Transform& t = o->transform;
        m.engine.GetInput().PushTap(t.WorldMatrix().Apply({(0.5f - t.pivot.x) * t.size.x, (0.5f - t.pivot.y) * t.size.y}));
        m.engine.Tick(Frame);
    }
    void Back() {
        m.engine.GetInput().PushKeyDown(engine::Key::Escape);
        m.engine.Tick(Frame);
        m.engine.GetInput().PushKeyUp(engine::Key::Escape);
    }
    // Frames at game speed (a paused match does not move in them).
    void Frames(double seconds) { m.engine.RunFor(seconds, Frame); }
    bool Shown(engine::GameObject* panel) { return panel && panel->ActiveInHierarchy(); }
    std::string Scene() { return m.engine.ActiveScene(); }
};

}  // namespace

TEST_F(Leaving, TheTutorialButtonAsksFirstAndTheMatchHoldsStillMeanwhile) {
    Destinations();
    Frames(7);  // the die is in and the bot has rolled
    Tap("TutorialButton");
    ASSERT_TRUE(Shown(m.ui->leavePanel));
    EXPECT_EQ(Scene(), "SampleScene");
    // Nobody moves while the player decides.
    int bot = m.P(1).currentPosition;
    double turnTime = m.Now();
    Frames(20);
    EXPECT_EQ(m.Now(), turnTime);
    EXPECT_EQ(m.P(1).currentPosition, bot);
    Tap("LeavePanel/Window/StayButton");
    EXPECT_FALSE(Shown(m.ui->leavePanel));
    EXPECT_EQ(m.engine.TimeScale(), 1);
    Frames(1);
    EXPECT_GT(m.Now(), turnTime);

    Tap("TutorialButton");
    Tap("LeavePanel/Window/LeaveButton");
    m.engine.Tick(Frame);
    EXPECT_EQ(Scene(), "Tutorial");
    EXPECT_EQ(m.engine.TimeScale(), 1) << "the tutorial must not open on a stopped clock";
}

TEST_F(Leaving, ThePausePanelsRestartAndMainMenuAskFirstAndKeepThePauseWhenTheAnswerIsNo) {
    Destinations();
    for (const char* button : {"MenuButton", "RestartButton"}) {
        SCOPED_TRACE(button);
        Tap("PauseButton");
        ASSERT_TRUE(Shown(m.ui->pausePanel));
        Tap(std::string("PausePanel/Window/") + button);
        ASSERT_TRUE(Shown(m.ui->leavePanel));
        uint64_t generation = m.engine.SceneGeneration();
        Tap("LeavePanel/Window/StayButton");
        m.engine.Tick(Frame);
        EXPECT_EQ(m.engine.SceneGeneration(), generation);
        EXPECT_TRUE(Shown(m.ui->pausePanel)) << "the pause is still there";
        EXPECT_EQ(m.engine.TimeScale(), 0);
        Tap("PausePanel/Window/ResumeButton");
        EXPECT_EQ(m.engine.TimeScale(), 1);
    }
    Tap("PauseButton");
    Tap("PausePanel/Window/MenuButton");
    Tap("LeavePanel/Window/LeaveButton");
    m.engine.Tick(Frame);
    EXPECT_EQ(Scene(), "MainMenu");
    EXPECT_EQ(m.engine.TimeScale(), 1);
}

TEST_F(Leaving, AMatchThatIsOverIsLeftWithoutAQuestion) {
    Destinations();
    m.gm->gameOver = true;
    m.ui->ShowGameOverScreen();
    Frames(1);  // past the moment the results hold their taps
    Tap("GameOverPanel/Window/MenuButton");
    m.engine.Tick(Frame);
    EXPECT_EQ(Scene(), "MainMenu");
}

TEST_F(Leaving, TheBackKeyAnswersThePanelOnTopRatherThanPausingBehindIt) {
    {
        engine::Engine::BuildScope scope(m.engine);
        m.engine.CreateObject("AdMedManager")->AddComponent<AdMedManager>()->UseSdk(std::make_unique<ReadyAds>());
    }
    Frames(6);
    ASSERT_TRUE(Shown(m.ui->adPanel));
    Back();
    EXPECT_TRUE(Shown(m.ui->adPanel)) << "an offer that has just come up by itself takes no key yet";
    Frames(1);
    Back();
    EXPECT_FALSE(Shown(m.ui->adPanel)) << "the back key turns the offer down";
    EXPECT_FALSE(Shown(m.ui->pausePanel));
    EXPECT_EQ(m.engine.TimeScale(), 1);
    EXPECT_FALSE(m.gm->snakeOverride);

    Tap("TutorialButton");
    ASSERT_TRUE(Shown(m.ui->leavePanel));
    Back();
    EXPECT_FALSE(Shown(m.ui->leavePanel)) << "the back key means no";
    EXPECT_FALSE(Shown(m.ui->pausePanel));
    EXPECT_EQ(Scene(), "SampleScene");
    EXPECT_EQ(m.engine.TimeScale(), 1);

    // With nothing on top it pauses and resumes, as before.
    Back();
    EXPECT_TRUE(Shown(m.ui->pausePanel));
    EXPECT_EQ(m.engine.TimeScale(), 0);
    Tap("PausePanel/Window/MenuButton");
    Back();
    EXPECT_FALSE(Shown(m.ui->leavePanel));
    EXPECT_TRUE(Shown(m.ui->pausePanel)) << "only the question went";
    Back();
    EXPECT_FALSE(Shown(m.ui->pausePanel));
    EXPECT_EQ(m.engine.TimeScale(), 1);

    // On the results there is nothing to pause.
    m.gm->gameOver = true;
    m.ui->ShowGameOverScreen();
    Frames(1);
    Back();
    EXPECT_FALSE(Shown(m.ui->pausePanel));
    EXPECT_EQ(m.engine.TimeScale(), 1);
    EXPECT_TRUE(Shown(m.ui->gameOverPanel));
}

TEST_F(Leaving, TheHintHandPointsAtThePlaceTheDieSlidesTo) {
    auto box = [](engine::GameObject* o) {
        const engine::Transform& t = o->transform;
        engine::Vec2 c = t.WorldMatrix().Apply({(0.5f - t.pivot.x) * t.size.x, (0.5f - t.pivot.y) * t.size.y});
        struct Box {
            float l, b, r, t;
        };
        return Box{c.x - t.size.x / 2, c.y - t.size.y / 2, c.x + t.size.x / 2, c.y + t.size.y / 2};
    };
    ASSERT_TRUE(m.gm->tutorialHand->ActiveSelf());
    auto handEarly = box(m.gm->tutorialHand);
    Frames(7);  // the die has slid in
    auto die = box(m.dice->gameObject);
    auto hand = box(m.gm->tutorialHand);
    EXPECT_EQ(hand.l, handEarly.l) << "the hand waits where the die will be";
    float overlapW = std::min(hand.r, die.r) - std::max(hand.l, die.l);
    float overlapH = std::min(hand.t, die.t) - std::max(hand.b, die.b);
    float handArea = (hand.r - hand.l) * (hand.t - hand.b);
    ASSERT_GT(overlapW, 0);
    ASSERT_GT(overlapH, 0);
    EXPECT_GE(overlapW * overlapH, handArea / 3) << "most of the hand lies over the die";
    auto help = box(Find("TutorialButton"));
    float helpX = (help.l + help.r) / 2, helpY = (help.b + help.t) / 2;
    EXPECT_FALSE(helpX > hand.l && helpX < hand.r && helpY > hand.b && helpY < hand.t) << "nor does it point at the ? button";
}
