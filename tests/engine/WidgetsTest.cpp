/*
 * Each test builds its objects by hand, queues taps, keys or text on the engine's input where it
 * needs them, and runs frames so that the queued input takes effect. The fixture Ui supplies a
 * canvas with clickable buttons, and FieldKeys a focused text field that gets one key or piece of
 * text per frame. Tap positions have their origin at the screen centre with y pointing up, in the
 * same units as the anchored positions. The other tests call text, log, animation and random code
 * directly; time is passed in as an argument, so animation results do not depend on a clock.
 */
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
    // The parent defaults to the canvas. The counter is captured by pointer, so the int has to
    // outlive the taps and clicks sent to the button.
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
    // The button spans x -100..100 and y 35..235, so the tap at (50, 150) hits it and the one at
    // (500, 900) misses. Both are queued before a single Tick, which works through both.
    MakeButton("die", {0, 135}, {200, 200}, &clicks);
    engine.GetInput().PushTap({50, 150});
    engine.GetInput().PushTap({500, 900});  // empty screen
    engine.Tick(0.016);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Ui, AVisiblePanelBlocksTapsToWhatLiesBeneath) {
    int clicks = 0;
    MakeButton("die", {0, 0}, {200, 200}, &clicks);
    // Created after the button, the panel lies on top of it. Its Image alone, with no Button, is
    // enough to swallow the tap.
    GameObject* panel = engine.CreateObject("pausePanel", canvas);
    panel->transform.size = Canvas::ReferenceSize;
    panel->AddComponent<Image>();
    engine.GetInput().PushTap({0, 0});
    engine.Tick(0.016);
    EXPECT_EQ(clicks, 0);
    // The count of exactly 1 after this also shows that the blocked tap was dropped and not kept
    // for later.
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
    // Click is the direct route past the input queue; it obeys the same flag and reports the
    // refusal by returning false.
    EXPECT_FALSE(b->Click());
    EXPECT_EQ(clicks, 0);
}

TEST_F(Ui, AnchorsPlaceChildrenInsideTheParentRectangle) {
    int clicks = 0;
    GameObject* bar = engine.CreateObject("bar", canvas);
    bar->transform.anchor = {0.5f, 1.0f};  // top edge of the screen
    bar->transform.size = {1080, 200};
    // The anchor puts the bar's origin at (0, 960), so its centre is at y 860 and it spans
    // 760..960, flush with the top edge.
    bar->transform.SetAnchoredPosition({0, -100});
    // Anchored to the bar's own top-right corner, (540, 960), the button spans x 490..590 and y
    // 910..1010, so the tap at (530, 950) falls inside it.
    MakeButton("corner", {0, 0}, {100, 100}, &clicks, bar)->gameObject->transform.anchor = {1, 1};
    engine.GetInput().PushTap({540 - 10, 960 - 10});  // top-right corner of the screen
    engine.Tick(0.016);
    EXPECT_EQ(clicks, 1);
}

TEST(InputFieldTest, TypingKeepsWholeCharactersWithinTheLimitAndDropsControls) {
    Engine engine;
    auto* field = engine.CreateObject("f")->AddComponent<InputField>();
    // The limit counts characters, not bytes: four characters here end up taking up to nine bytes.
    field->characterLimit = 4;
    field->Type("a\x07\n\xC3\xA9");  // a, BEL, newline, é
    EXPECT_EQ(field->GetText(), "a\xC3\xA9");
    // "aé" already uses two of the four places, so two euro signs of three bytes each go in and
    // the third is left out whole.
    field->Type("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC");  // three euro signs, room for two
    EXPECT_EQ(field->GetText(), "a\xC3\xA9\xE2\x82\xAC\xE2\x82\xAC");
    field->Backspace();
    EXPECT_EQ(field->GetText(), "a\xC3\xA9\xE2\x82\xAC");
    // Neither byte can occur in UTF-8, so each becomes its own U+FFFD. With "ok" that makes four
    // characters, just within the limit.
    field->SetText("\xFF\xFEok");
    EXPECT_EQ(field->GetText(), "\xEF\xBF\xBD\xEF\xBF\xBDok");
}

TEST(Utf8Test, TrimRemovesUnicodeWhiteSpaceOnlyAtTheEnds) {
    // The literal before "Bo b" is split because B is a hex digit and would otherwise be read as
    // part of the \x80 escape.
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
    // U+2028 is valid UTF-8 but is a line separator, so it is escaped like a newline, while the é
    // above passes unchanged.
    EXPECT_EQ(Log::Escape("\xE2\x80\xA8"), "\\u2028");
}

TEST(LogTest, NothingIsFormattedWithoutASink) {
    EXPECT_FALSE(Log::Enabled());
    Log::Print("x", 1);
    {
        // The capture acts as a sink for as long as it lives; the inner scope ends it, and Enabled
        // drops back to false.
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
    // Play applies the first key at once, before a frame has run.
    EXPECT_FLOAT_EQ(o->transform.localScale.x, 0);
    engine.RunFor(0.1, 0.05);
    // Keys are joined by straight lines: 0.1 s into a 0.25 s rise from 0 to 1 gives 0.4.
    EXPECT_NEAR(o->transform.localScale.x, 0.4, 1e-4);
    // This brings the time to 0.3 s, past the last key at 0.25 s, so the clip stops and the scale
    // keeps its final value.
    engine.RunFor(0.2, 0.05);
    EXPECT_FLOAT_EQ(o->transform.localScale.y, 1);
    EXPECT_FALSE(anim->IsPlaying());
    LogCapture log;
    // A name that was not added returns false, logs that name and leaves LastPlayed as it was.
    EXPECT_FALSE(anim->Play("popout"));
    EXPECT_EQ(anim->LastPlayed(), "popin");
    EXPECT_TRUE(log.Contains("popout"));
}

TEST(AnimationTest, UnwatchedAClipEndsAtOnceAndALoopStaysAtItsStart) {
    Engine engine;
    engine.SetWatched(false);
    GameObject* o = engine.CreateObject("popup");
    o->transform.localPosition = {5, 0, 0};
    auto* anim = o->AddComponent<Animation>();
    AnimationClip popin{"popin", false, {}};
    // The final true makes the position track relative to where the object stood: 5 plus the last
    // key's 2 gives 7.
    popin.Add(AnimationClip::Property::ScaleX, {{0, 0}, {0.25f, 1}})
        .Add(AnimationClip::Property::PositionX, {{0, 0}, {0.5f, 2}}, true);
    anim->AddClip(popin);
    AnimationClip pulse{"pulse", true, {}};
    pulse.Add(AnimationClip::Property::ScaleY, {{0, 0.5f}, {0.5f, 2}, {1, 0.5f}});
    anim->AddClip(pulse);
    engine.Tick(0);
    ASSERT_TRUE(anim->Play("popin"));
    // Where the watched clip ends, with no frame run.
    EXPECT_FLOAT_EQ(o->transform.localScale.x, 1);
    EXPECT_FLOAT_EQ(o->transform.localPosition.x, 7);
    EXPECT_FALSE(anim->IsPlaying());
    ASSERT_TRUE(anim->Play("pulse"));
    engine.RunFor(0.3, 0.05);
    // A loop has no end to jump to, so it stays at its first key. Watched, it would be at 0.5 +
    // 1.5 * 0.3 / 0.5 = 1.4 by now.
    EXPECT_FLOAT_EQ(o->transform.localScale.y, 0.5f);
    EXPECT_EQ(anim->LastPlayed(), "pulse");
    EXPECT_EQ(anim->History().size(), 2u);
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
    // An even spread gives 1000 per value. The fixed seed makes the counts the same on each run,
    // so the margin of 150 cannot fail by chance.
    for (int c : counts) EXPECT_GT(c, 850);
    // The upper bound is exclusive, yet an empty range returns its lower bound.
    EXPECT_EQ(a.Range(5, 5), 5);
    float f = a.Value();
    EXPECT_GE(f, 0.0f);
    EXPECT_LE(f, 1.0f);
}

namespace {

// Keys and typing reach a focused field through the engine's input, one frame each.
struct FieldKeys : ::testing::Test {
    Engine engine;
    InputField* field = nullptr;
    FieldKeys() {
        GameObject* canvas = engine.CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        canvas->transform.size = Canvas::ReferenceSize;
        GameObject* o = engine.CreateObject("Field", canvas);
        o->transform.size = {800, 100};
        o->AddComponent<Image>();
        field = o->AddComponent<InputField>();
        // Focus is set directly, so the tests can send keys without tapping the field first.
        field->SetFocused(true);
        engine.Tick(0);
    }
    void Press(Key k) {
        engine.GetInput().PushKeyDown(k);
        engine.GetInput().PushKeyUp(k);
        engine.Tick(0.016);
    }
    void Type(const char* t) {
        engine.GetInput().PushText(t);
        engine.Tick(0.016);
    }
};

}  // namespace

TEST_F(FieldKeys, TheCaretMovesByWholeCharactersAndEditingHappensAtIt) {
    Type("Zo\xC3\xAB");  // Zoë: the last character is two bytes
    Press(Key::Left);
    // Caret is a byte offset: the text is four bytes long, and one step left crosses both bytes of
    // ë, from 4 to 2.
    EXPECT_EQ(field->Caret(), 2u) << "before the ë, not inside it";
    Type("x");
    EXPECT_EQ(field->GetText(), "Zox\xC3\xAB");
    Press(Key::Home);
    Type("[");
    Press(Key::End);
    Type("]");
    EXPECT_EQ(field->GetText(), "[Zox\xC3\xAB]");
    // The caret goes from 7 to 6, before the bracket, and then to 4, before ë.
    Press(Key::Left);
    Press(Key::Left);
    Press(Key::Delete);
    EXPECT_EQ(field->GetText(), "[Zox]") << "Delete takes the whole ë after the caret";
    Press(Key::Backspace);
    EXPECT_EQ(field->GetText(), "[Zo]");
    Press(Key::Home);
    Press(Key::Backspace);
    Press(Key::Left);
    EXPECT_EQ(field->GetText(), "[Zo]") << "nothing before the start";
    Press(Key::End);
    Press(Key::Delete);
    Press(Key::Right);
    EXPECT_EQ(field->GetText(), "[Zo]") << "nothing after the end";
    EXPECT_EQ(field->Caret(), field->GetText().size());
}

TEST_F(FieldKeys, SelectAllMarksTheTextForTheNextLetterOrDeleteToReplace) {
    for (Key remove : {Key::Backspace, Key::Delete}) {
        field->SetText("Anna");
        // With the caret at the start, Backspace alone would remove nothing, so an empty result
        // has to come from the selection.
        Press(Key::Home);
        Press(Key::SelectAll);
        EXPECT_TRUE(field->AllSelected());
        Press(remove);
        EXPECT_EQ(field->GetText(), "");
    }
    field->SetText("Anna");
    Press(Key::SelectAll);
    Type("B");
    EXPECT_EQ(field->GetText(), "B") << "typing replaces the marked text";
    Type("o");
    EXPECT_EQ(field->GetText(), "Bo");
    Press(Key::SelectAll);
    Press(Key::Left);
    EXPECT_FALSE(field->AllSelected());
    Type(">");
    EXPECT_EQ(field->GetText(), ">Bo") << "Left over a marked text lands at its start";
    // The limit counts what is left after the marked text goes.
    field->characterLimit = 3;
    // The marked ">Bo" already fills the limit of three; room for "abc" exists only because the
    // marked text is taken out first.
    Press(Key::SelectAll);
    Type("abcdef");
    EXPECT_EQ(field->GetText(), "abc");
}

TEST_F(FieldKeys, ATapPutsTheCaretOnTheNearestCharacterBoundary) {
    // Every letter 20 units wide, as a measure from the drawing layer would say.
    engine.SetTextMeasure([](std::string_view t, float, bool) { return 20.0f * utf8::CountCodePoints(t); });
    field->SetText("abcd\xC3\xA9");
    // The field is 800 wide and centred, so its left edge is at -400 and the text begins one inset
    // further in.
    const float textLeft = -400 + field->TextInset();
    // Boundaries lie at 0, 20, 40, 60, 80 and 100. A tap at 69 is nearer 60 than 80 and gives 3;
    // one at 91 is nearer 100 and gives 6, past the two-byte é. Taps beyond either end go to that
    // end.
    struct Case {
        float x;
        size_t caret;
    } cases[] = {{-15, 0}, {8, 0}, {12, 1}, {41, 2}, {69, 3}, {91, 6}, {300, 6}};
    for (const Case& c : cases) {
        engine.GetInput().PushTap({textLeft + c.x, 0});
        engine.Tick(0.016);
        EXPECT_EQ(field->Caret(), c.caret) << "tap at " << c.x;
    }
    // And the next letter goes there.
    engine.GetInput().PushTap({textLeft + 41, 0});
    engine.Tick(0.016);
    Type("-");
    EXPECT_EQ(field->GetText(), "ab-cd\xC3\xA9");
}
