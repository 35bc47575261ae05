/*
 * Checks how keyboard focus moves over a scene and how Enter turns into a tap. The buttons record
 * their names in clicks when pressed, so a test can tell which control was really operated. Scenes
 * need a Tick after they are built or changed, and Activate only queues its tap, which a further
 * Tick delivers.
 */
#include "engine/render/KeyboardNavigator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Button.h"
#include "engine/Canvas.h"
#include "engine/Engine.h"
#include "engine/Image.h"

using namespace engine;
using engine::render::KeyboardNavigator;

namespace {

class KeyboardNavigatorTest : public ::testing::Test {
protected:
    KeyboardNavigatorTest() {
        canvas = e.CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        canvas->transform.size = Canvas::ReferenceSize;
    }
    Button* MakeButton(const std::string& name, Vec2 at, GameObject* parent = nullptr) {
        GameObject* o = e.CreateObject(name, parent ? parent : canvas);
        o->transform.size = {200, 100};
        o->transform.SetAnchoredPosition(at);
        o->AddComponent<Image>();
        auto* b = o->AddComponent<Button>();
        // The name is captured by value because the listener runs long after this call has
        // returned.
        b->AddListener([this, name] { clicks.push_back(name); });
        return b;
    }
    // Covers the whole screen, so it blocks controls created before it, while its own children lie
    // above it and stay usable.
    GameObject* Panel() {
        GameObject* p = e.CreateObject("Panel", canvas);
        p->transform.size = Canvas::ReferenceSize;
        p->AddComponent<Image>();
        return p;
    }
    std::vector<std::string> Names(const std::vector<Selectable*>& list) {
        std::vector<std::string> out;
        for (auto* s : list) out.push_back(s->gameObject->Name());
        return out;
    }

    Engine e;
    GameObject* canvas;
    KeyboardNavigator nav;
    std::vector<std::string> clicks;
};

}  // namespace

TEST_F(KeyboardNavigatorTest, TabWalksTheControlsInReadingOrderAndWrapsAround) {
    // The creation order differs from the reading order, so the expected list has to come from the
    // positions.
    MakeButton("bottom", {0, -500});
    MakeButton("topRight", {300, 500});
    MakeButton("topLeft", {-300, 510});
    e.Tick(0);
    EXPECT_EQ(Names(KeyboardNavigator::Candidates(e)), (std::vector<std::string>{"topLeft", "topRight", "bottom"}));
    // With nothing chosen, the first step lands on the first control. Three more go through
    // topRight and bottom and wrap back to topLeft.
    nav.FocusNext(e);
    EXPECT_EQ(nav.Focused(e)->gameObject->Name(), "topLeft");
    nav.FocusNext(e);
    nav.FocusNext(e);
    nav.FocusNext(e);
    EXPECT_EQ(nav.Focused(e)->gameObject->Name(), "topLeft");
    nav.FocusNext(e, true);
    EXPECT_EQ(nav.Focused(e)->gameObject->Name(), "bottom");
}

TEST_F(KeyboardNavigatorTest, ControlsThatCannotBeOperatedOrAreCoveredAreSkipped) {
    MakeButton("off", {0, 300})->interactable = false;
    MakeButton("hidden", {0, 0})->gameObject->SetActive(false);
    MakeButton("under", {0, -300});
    // The panel comes after "under" and hides it; "onPanel" is the panel's child and remains the
    // only candidate.
    GameObject* panel = Panel();
    MakeButton("onPanel", {0, -600}, panel);
    e.Tick(0);
    EXPECT_EQ(Names(KeyboardNavigator::Candidates(e)), (std::vector<std::string>{"onPanel"}));
}

TEST_F(KeyboardNavigatorTest, EnterOperatesTheChosenControlThroughATap) {
    MakeButton("a", {0, 300});
    MakeButton("b", {0, -300});
    e.Tick(0);
    nav.FocusNext(e);
    nav.FocusNext(e);
    // True means that a tap was queued, not that the button has already reacted.
    EXPECT_TRUE(nav.Activate(e));
    EXPECT_TRUE(clicks.empty());  // the tap is handled in the next frame
    e.Tick(0.016);
    EXPECT_EQ(clicks, (std::vector<std::string>{"b"}));
}

TEST_F(KeyboardNavigatorTest, WithNothingChosenEnterOperatesTheDefaultControl) {
    Button* die = MakeButton("die", {0, -600});
    MakeButton("pause", {400, -600});
    // The navigator gets a function, not a fixed control, and a control it returns takes
    // precedence over the other candidates.
    nav.SetDefaultAction([die](const Engine&) -> Selectable* { return die; });
    e.Tick(0);
    EXPECT_TRUE(nav.Activate(e));
    e.Tick(0.016);
    EXPECT_EQ(clicks, (std::vector<std::string>{"die"}));
    // A default that cannot be rolled yet makes Enter wait, not press another control.
    die->interactable = false;
    // "pause" is now the only control that can be operated, yet it is not pressed: a default that
    // is blocked does not fall back to the single-control rule.
    EXPECT_FALSE(nav.Activate(e));
    e.Tick(0.016);
    EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(KeyboardNavigatorTest, WithNoDefaultASingleControlIsOperatedAndSeveralAreNot) {
    MakeButton("only", {0, 0});
    e.Tick(0);
    EXPECT_TRUE(nav.Activate(e));
    e.Tick(0.016);
    EXPECT_EQ(clicks, (std::vector<std::string>{"only"}));
    MakeButton("second", {0, 400});
    e.Tick(0);
    // With two candidates and neither chosen, Enter has no clear target and queues nothing.
    EXPECT_FALSE(nav.Activate(e));
}

TEST_F(KeyboardNavigatorTest, AChoiceThatGetsCoveredIsDropped) {
    MakeButton("a", {0, 0});
    e.Tick(0);
    nav.FocusNext(e);
    ASSERT_NE(nav.Focused(e), nullptr);
    // The button itself is unchanged; being covered is enough for Focused to return null.
    Panel();
    e.Tick(0);
    EXPECT_EQ(nav.Focused(e), nullptr);
}

TEST_F(KeyboardNavigatorTest, AChosenControlThatIsDestroyedIsForgotten) {
    Button* a = MakeButton("a", {0, 0});
    e.Tick(0);
    nav.FocusNext(e);
    // The choice must not outlive its object. With no control left, Activate has nothing to press
    // either.
    e.Destroy(a->gameObject);
    e.Tick(0);
    EXPECT_EQ(nav.Focused(e), nullptr);
    EXPECT_FALSE(nav.Activate(e));
}

TEST_F(KeyboardNavigatorTest, AControlStillOutsideTheScreenCannotBeChosenNorPressedThroughAPanel) {
    // A die waiting below the bottom edge to slide in, and a panel over the screen.
    Button* below = MakeButton("below", {0, -1200});
    GameObject* panel = Panel();
    MakeButton("ok", {0, 0}, panel);
    e.Tick(0);
    EXPECT_FALSE(KeyboardNavigator::Reachable(e, *below));
    EXPECT_EQ(Names(KeyboardNavigator::Candidates(e)), (std::vector<std::string>{"ok"}));
    nav.SetDefaultAction([below](const Engine&) -> Selectable* { return below; });
    EXPECT_FALSE(nav.Activate(e)) << "nothing covers it off screen, yet it cannot be pressed";
    // Runs a frame so that a tap queued by mistake would show up in clicks.
    e.Tick(0);
    EXPECT_TRUE(clicks.empty());
}
