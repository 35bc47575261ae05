#include <gtest/gtest.h>

#include <vector>

#include "engine/Canvas.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Renderer.h"

// UI layers laid out on screens of other shapes: the layer's root takes the
// screen's size, filling elements their parent's rectangle or its safe area,
// and what is anchored to an edge follows that edge.
namespace {

using engine::Engine;
using engine::GameObject;
using engine::SafeInsets;
using engine::Transform;
using engine::Vec2;

struct ScreenLayout : ::testing::Test {
    Engine e;
    GameObject* canvas = nullptr;
    GameObject* background = nullptr;
    GameObject* safe = nullptr;
    GameObject* top = nullptr;     // hangs 100 below the safe area's top edge
    GameObject* bottom = nullptr;  // stands 100 above its bottom edge
    GameObject* world = nullptr;

    void SetUp() override {
        canvas = e.CreateObject("Canvas");
        canvas->AddComponent<engine::Canvas>();
        canvas->transform.size = engine::Canvas::ReferenceSize;
        background = e.CreateObject("Background", canvas);
        background->transform.fill = Transform::Fill::Parent;
        background->AddComponent<engine::Renderer>();
        safe = e.CreateObject("Safe", canvas);
        safe->transform.fill = Transform::Fill::SafeArea;
        top = Edge("Top", {0.5f, 1}, {0, -100});
        bottom = Edge("Bottom", {0.5f, 0}, {0, 100});
        world = e.CreateObject("Board");
    }
    GameObject* Edge(const char* name, Vec2 anchor, Vec2 at) {
        GameObject* o = e.CreateObject(name, safe);
        o->transform.anchor = anchor;
        o->transform.size = {200, 80};
        o->transform.SetAnchoredPosition(at);
        return o;
    }
};

void ExpectSize(const GameObject* o, Vec2 size) {
    EXPECT_FLOAT_EQ(o->transform.size.x, size.x) << o->Name();
    EXPECT_FLOAT_EQ(o->transform.size.y, size.y) << o->Name();
}

}  // namespace

TEST_F(ScreenLayout, EveryShapeSizesTheLayerAndKeepsAnchoredElementsOnTheirEdgesInsideTheSafeArea) {
    struct Case {
        Vec2 screen;
        SafeInsets insets;
    };
    const Case cases[] = {
        {{1080, 1920}, {}},
        {{1080, 2337}, {}},
        {{1080, 2337}, {0, 0, 141, 102}},  // a notch above, a home bar below
        {{1440, 1920}, {30, 50, 0, 0}},
        {{3072, 1920}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen.x) + "x" + std::to_string(c.screen.y) + " top " +
                     std::to_string(c.insets.top));
        e.SetScreen(c.screen, c.insets);
        e.LayoutScreen();
        EXPECT_EQ(e.ScreenSize().x, c.screen.x);
        ExpectSize(canvas, c.screen);
        ExpectSize(background, c.screen);
        EXPECT_FLOAT_EQ(background->GetComponent<engine::Renderer>()->size.y, c.screen.y)
            << "a texture stretches with what it lies on";
        const SafeInsets& in = c.insets;
        ExpectSize(safe, {c.screen.x - in.left - in.right, c.screen.y - in.top - in.bottom});
        // In the layer's space (origin at the screen's centre, y up).
        float screenTop = c.screen.y / 2, screenBottom = -c.screen.y / 2;
        EXPECT_FLOAT_EQ(top->transform.Position().y, screenTop - in.top - 100);
        EXPECT_FLOAT_EQ(bottom->transform.Position().y, screenBottom + in.bottom + 100);
        EXPECT_FLOAT_EQ(top->transform.Position().x, (in.left - in.right) / 2);
        // A tap where the element is hits it, also on the new shape.
        EXPECT_TRUE(top->transform.RectContains({(in.left - in.right) / 2, screenTop - in.top - 100}));
        EXPECT_FALSE(top->transform.RectContains({0, screenTop - in.top - 200}));
        ExpectSize(world, {0, 0});  // the world has no screen size
    }
}

TEST_F(ScreenLayout, ElementsMadeOrMovedAfterALayoutAreLaidOutAtTheNextOne) {
    e.SetScreen({1080, 2400});
    e.LayoutScreen();
    GameObject* shade = e.CreateObject("Shade", canvas);
    shade->transform.fill = Transform::Fill::Parent;
    GameObject* panel = e.CreateObject("Panel");
    panel->transform.size = {400, 400};
    GameObject* inner = e.CreateObject("Inner", panel);
    inner->transform.fill = Transform::Fill::Parent;
    e.LayoutScreen();
    ExpectSize(shade, {1080, 2400});
    ExpectSize(inner, {0, 0});  // under a root that is no layer: nothing to fill yet
    inner->SetParent(safe);
    e.LayoutScreen();
    ExpectSize(inner, {1080, 2400});
    // And a turn of the phone lays everything out again.
    e.SetScreen({2400, 1080 * 1920 / 1080.0f});
    e.LayoutScreen();
    ExpectSize(inner, {2400, 1920});
    ExpectSize(shade, {2400, 1920});
}

TEST_F(ScreenLayout, InsetsAndSizesOutOfReasonAreBounded) {
    e.SetScreen({-5, 0}, {-10, 0, 5000, 0});
    EXPECT_GE(e.ScreenSize().x, 1);
    EXPECT_GE(e.ScreenSize().y, 1);
    e.SetScreen({1080, 1920}, {-10, 0, 5000, 0});
    EXPECT_EQ(e.ScreenInsets().left, 0);
    EXPECT_LE(e.ScreenInsets().top, 1920.0f / 3);
    e.LayoutScreen();
    EXPECT_GT(safe->transform.size.y, 1920.0f / 3);
}

TEST_F(ScreenLayout, ListenersHearEachLayoutThatChangedSomethingAndSeeItsResult) {
    std::vector<float> heard;  // where the top edge's element stood when told
    int id = e.AddLayoutListener([&] { heard.push_back(top->transform.Position().y); });
    e.SetScreen({1080, 1920});
    e.LayoutScreen();
    e.LayoutScreen();  // nothing changed since: nobody is told
    ASSERT_EQ(heard.size(), 1u);
    e.SetScreen({1080, 2400}, {0, 0, 90, 0});
    e.LayoutScreen();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_GT(heard[1], heard[0]) << "told after the element moved with the taller screen";
    // One taken away is told no more; the others still are.
    int second = 0;
    int other = e.AddLayoutListener([&] { ++second; });
    e.RemoveLayoutListener(id);
    e.SetScreen({1080, 1920});
    e.LayoutScreen();
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(second, 1);
    e.RemoveLayoutListener(other);
    e.CreateObject("Late", canvas);
    e.LayoutScreen();
    EXPECT_EQ(second, 1);
}
