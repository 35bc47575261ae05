#include <gtest/gtest.h>

#include "engine/Animation.h"
#include "engine/Button.h"
#include "engine/Canvas.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/Log.h"
#include "engine/Utf8.h"

using namespace engine;

namespace {

struct Ui : ::testing::Test {
    Engine engine;
    GameObject* canvas = nullptr;
    Ui() {
        canvas = engine.CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        canvas->transform.size = Canvas::ReferenceSize;
    }
    Button* MakeButton(const char* name, Vec2 at, Vec2 size, int* clicks, GameObject* parent = nullptr) {
        GameObject* o = engine.CreateObject(name, parent ? parent : canvas);
        o->transform.SetAnchoredPosition(at);
        o->transform.size = size;
        o->AddComponent<Image>();
        Button* b = o->AddComponent<Button>();
        b->AddListener([clicks] { ++*clicks; });
        return b;
    }
};

}  // namespace

TEST_F(Ui, ATapReachesTheButtonUnderIt) {
    int clicks = 0;
    MakeButton("die", {0, 135}, {200, 200}, &clicks);
    engine.GetInput().PushTap({50, 150});
    engine.GetInput().PushTap({500, 900});  // empty screen
    engine.Tick(0.016);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Ui, AVisiblePanelBlocksTapsToWhatLiesBeneath) {
    int clicks = 0;
    MakeButton("die", {0, 0}, {200, 200}, &clicks);
    GameObject* panel = engine.CreateObject("pausePanel", canvas);
    panel->transform.size = Canvas::ReferenceSize;
    panel->AddComponent<Image>();
    engine.GetInput().PushTap({0, 0});
    engine.Tick(0.016);
    EXPECT_EQ(clicks, 0);
    panel->SetActive(false);
    engine.GetInput().PushTap({0, 0});
    engine.Tick(0.016);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Ui, ANonInteractableButtonIgnoresTapsAndClicks) {
    int clicks = 0;
    Button* b = MakeButton("die", {0, 0}, {200, 200}, &clicks);
    b->interactable = false;
    engine.GetInput().PushTap({0, 0});
    engine.Tick(0.016);
    EXPECT_FALSE(b->Click());
    EXPECT_EQ(clicks, 0);
}

TEST_F(Ui, AnchorsPlaceChildrenInsideTheParentRectangle) {
    int clicks = 0;
    GameObject* bar = engine.CreateObject("bar", canvas);
    bar->transform.anchor = {0.5f, 1.0f};  // top edge of the screen
    bar->transform.size = {1080, 200};
    bar->transform.SetAnchoredPosition({0, -100});
    MakeButton("corner", {0, 0}, {100, 100}, &clicks, bar)->gameObject->transform.anchor = {1, 1};
    engine.GetInput().PushTap({540 - 10, 960 - 10});  // top-right corner of the screen
    engine.Tick(0.016);
    EXPECT_EQ(clicks, 1);
}

TEST(InputFieldTest, TypingKeepsWholeCharactersWithinTheLimitAndDropsControls) {
    Engine engine;
    auto* field = engine.CreateObject("f")->AddComponent<InputField>();
    field->characterLimit = 4;
    field->Type("a\x07\n\xC3\xA9");  // a, BEL, newline, é
    EXPECT_EQ(field->GetText(), "a\xC3\xA9");
    field->Type("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC");  // three euro signs, room for two
    EXPECT_EQ(field->GetText(), "a\xC3\xA9\xE2\x82\xAC\xE2\x82\xAC");
    field->Backspace();
    EXPECT_EQ(field->GetText(), "a\xC3\xA9\xE2\x82\xAC");
    field->SetText("\xFF\xFEok");
    EXPECT_EQ(field->GetText(), "\xEF\xBF\xBD\xEF\xBF\xBDok");
}

TEST(Utf8Test, TrimRemovesUnicodeWhiteSpaceOnlyAtTheEnds) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"  Ada  ", "Ada"},
        {"\t\n", ""},
        {"\xC2\xA0\xE3\x80\x80" "Bo b" "\xE3\x80\x80", "Bo b"},  // NBSP and ideographic space
        {"", ""},
        {"\xE2\x80\x83" "x", "x"},  // em space
    };
    for (auto& c : cases) EXPECT_EQ(utf8::Trim(c.in), c.out) << c.in;
}

TEST(LogTest, EscapeKeepsOneLineAndShowsBadBytes) {
    EXPECT_EQ(Log::Escape("a\nb"), "a\\nb");
    EXPECT_EQ(Log::Escape("x\xFFy"), "x\\xffy");
    EXPECT_EQ(Log::Escape("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(Log::Escape("\xE2\x80\xA8"), "\\u2028");
}

TEST(LogTest, NothingIsFormattedWithoutASink) {
    EXPECT_FALSE(Log::Enabled());
    Log::Print("x", 1);
    {
        LogCapture capture;
        EXPECT_TRUE(Log::Enabled());
        Log::Print("Player ", 3, " won!");
        EXPECT_EQ(capture.Lines().back(), "Player 3 won!");
    }
    EXPECT_FALSE(Log::Enabled());
}

TEST(AnimationTest, ClipsMoveTheirObjectAndKeepAHistory) {
    Engine engine;
    GameObject* o = engine.CreateObject("popup");
    auto* anim = o->AddComponent<Animation>();
    AnimationClip popin{"popin", false, {}};
    popin.Add(AnimationClip::Property::ScaleX, {{0, 0}, {0.25f, 1}}).Add(AnimationClip::Property::ScaleY, {{0, 0}, {0.25f, 1}});
    anim->AddClip(popin);
    engine.Tick(0);
    ASSERT_TRUE(anim->Play("popin"));
    EXPECT_FLOAT_EQ(o->transform.localScale.x, 0);
    engine.RunFor(0.1, 0.05);
    EXPECT_NEAR(o->transform.localScale.x, 0.4, 1e-4);
    engine.RunFor(0.2, 0.05);
    EXPECT_FLOAT_EQ(o->transform.localScale.y, 1);
    EXPECT_FALSE(anim->IsPlaying());
    LogCapture log;
    EXPECT_FALSE(anim->Play("popout"));
    EXPECT_EQ(anim->LastPlayed(), "popin");
    EXPECT_TRUE(log.Contains("popout"));
}

TEST(RandomTest, ASeedRepeatsAndRangesStayInBounds) {
    Random a(7), b(7);
    int counts[6] = {};
    for (int i = 0; i < 6000; ++i) {
        int v = a.Range(0, 6);
        ASSERT_EQ(v, b.Range(0, 6));
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 6);
        ++counts[v];
    }
    for (int c : counts) EXPECT_GT(c, 850);
    EXPECT_EQ(a.Range(5, 5), 5);
    float f = a.Value();
    EXPECT_GE(f, 0.0f);
    EXPECT_LE(f, 1.0f);
}
