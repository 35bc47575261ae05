#include <gtest/gtest.h>

#include <string>

#include "engine/Button.h"
#include "engine/Engine.h"
#include "engine/InputField.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "engine/Utf8.h"
#include "game/PrefKeys.h"
#include "scenes/EnterNameScene.h"
#include "ui/NameManager.h"

using namespace engine;

namespace {

constexpr double Frame = 1.0 / 60;

// The name-entry scene as the player meets it: typing goes to the focused
// field, taps land where the controls are drawn.
struct EnterName : ::testing::Test {
    Engine engine;
    InputField* field = nullptr;
    GameObject* prompt = nullptr;
    GameObject* loading = nullptr;

    EnterName() {
        RegisterEnterNameScene(engine);
        engine.RegisterScene("MainMenu", [](Engine& e) { e.CreateObject("MenuStandIn"); });
        engine.LoadScene("EnterName");
        engine.Tick(Frame);
        engine.Tick(Frame);
        field = engine.Find("NameField")->GetComponent<InputField>();
        prompt = engine.FindIncludingInactive("BlankNamePrompt");
        loading = engine.FindIncludingInactive("LoadingPanel");
    }
    void Type(const std::string& text) {
        engine.GetInput().PushText(text);
        engine.Tick(Frame);
    }
    void Tap(Vec2 at) {
        engine.GetInput().PushTap(at);
        engine.Tick(Frame);
    }
    void Confirm() { Tap({0, -300}); }
    void CloseThePrompt() { Tap({0, -130}); }
};

}  // namespace

TEST_F(EnterName, BlankNamesShowThePromptAndStoreNothing) {
    struct Case {
        const char* typed;
        const char* kept;  // what the field holds: it drops control characters
    } blanks[] = {{"", ""},
                  {"   ", "   "},
                  {"\xC2\xA0", "\xC2\xA0"},
                  {"\xE3\x80\x80", "\xE3\x80\x80"},
                  {" \xE2\x80\x83\xE2\x81\x9F ", " \xE2\x80\x83\xE2\x81\x9F "},
                  {"\t \n", " "}};
    for (const Case& c : blanks) {
        const char* blank = c.typed;
        field->SetText("");
        Type(blank);
        EXPECT_EQ(field->GetText(), c.kept);
        Confirm();
        EXPECT_TRUE(prompt->ActiveSelf()) << "'" << blank << "'";
        EXPECT_FALSE(engine.Prefs().HasKey(PrefKeys::Username));
        EXPECT_FALSE(engine.IsSceneLoadPending());
        EXPECT_FALSE(loading->ActiveSelf());
        CloseThePrompt();
        EXPECT_FALSE(prompt->ActiveSelf());
    }
}

TEST_F(EnterName, ASpacePaddedNameIsStoredAsTypedAndTheMenuOpens) {
    LogCapture log;
    Type("  Ann \xE3\x80\x80");
    Confirm();
    EXPECT_FALSE(prompt->ActiveSelf());
    EXPECT_EQ(engine.Prefs().GetString(PrefKeys::Username), "  Ann \xE3\x80\x80");
    EXPECT_TRUE(loading->ActiveSelf());
    EXPECT_EQ(engine.PendingScene(), "MainMenu");
    EXPECT_EQ(log.Count("Username:   Ann \xE3\x80\x80"), 1);
    engine.RunFor(0.1);
    EXPECT_EQ(engine.ActiveScene(), "MainMenu");
}

TEST_F(EnterName, AValidNameAfterABlankAttemptIsAccepted) {
    Type("  ");
    Confirm();
    ASSERT_TRUE(prompt->ActiveSelf());
    CloseThePrompt();
    Type("Bo");
    Confirm();
    EXPECT_EQ(engine.Prefs().GetString(PrefKeys::Username), "  Bo");
    EXPECT_EQ(engine.PendingScene(), "MainMenu");
}

TEST_F(EnterName, TheReturnKeyConfirmsLikeTheButton) {
    Type("Cy");
    engine.GetInput().PushKeyDown(Key::Return);
    engine.Tick(Frame);
    EXPECT_EQ(engine.Prefs().GetString(PrefKeys::Username), "Cy");
    EXPECT_EQ(engine.PendingScene(), "MainMenu");
}

TEST_F(EnterName, TheFieldHoldsSixteenCharactersAndThirtyTwoBytesCutOnWholeCharacters) {
    struct Case {
        std::string one;  // a single character, typed twenty times
        size_t keptCharacters;
    } cases[] = {
        {"a", 16},                 // 1 byte each: the character limit holds
        {"\xC3\xA9", 16},          // 2 bytes: 32 bytes, both limits at once
        {"\xE6\xBC\xA2", 10},      // 3 bytes: the byte limit holds
        {"\xF0\x9F\x90\x8D", 8},   // 4 bytes
    };
    for (const Case& c : cases) {
        field->SetText("");
        for (int i = 0; i < 20; ++i) Type(c.one);
        const std::string& kept = field->GetText();
        EXPECT_TRUE(utf8::IsValid(kept));
        EXPECT_EQ(utf8::CountCodePoints(kept), c.keptCharacters) << c.one;
        EXPECT_LE(kept.size(), NameManager::MaxNameBytes);
    }
    // Mixed widths stop before the character that would not fit whole.
    EXPECT_EQ(NameManager::FitName("abcdefghijklmnopqrstuvwxyz"), "abcdefghijklmnop");
    EXPECT_EQ(NameManager::FitName(std::string(30, 'x') + "\xE6\xBC\xA2"), std::string(16, 'x'));
    EXPECT_EQ(NameManager::FitName(std::string(15, 'x') + "\xF0\x9F\x90\x8D\xF0\x9F\x90\x8D"),
              std::string(15, 'x') + "\xF0\x9F\x90\x8D");
    EXPECT_EQ(NameManager::FitName(std::string(29, 'x') + "\xF0\x9F\x90\x8D"), std::string(16, 'x'));
}

TEST_F(EnterName, ControlCharactersNeverReachTheStoredNameOrTheLog) {
    LogCapture log;
    Type("Ann\nINFO 99\x1b[2J");
    Confirm();
    const std::string stored = engine.Prefs().GetString(PrefKeys::Username);
    EXPECT_EQ(stored, "AnnINFO 99[2J");
    for (const std::string& line : log.Lines()) {
        EXPECT_EQ(line.find('\n'), std::string::npos);
        EXPECT_EQ(line.find('\x1b'), std::string::npos);
        EXPECT_NE(line, "INFO 99");
    }
    EXPECT_EQ(log.Count("Username: AnnINFO 99[2J"), 1);
}

// A name that shows as someone else's, or as nothing: right-to-left
// overrides, isolates, marks, zero-width and tag characters never reach the
// stored name, and a name made only of them is blank.
struct HiddenCharacters {
    const char* typed;
    const char* stored;  // null: blank, the prompt shows
};
struct EnterNameHidden : EnterName, ::testing::WithParamInterface<HiddenCharacters> {};

TEST_P(EnterNameHidden, CharactersThatHideOrReorderTheNameAreDroppedAsControlsAre) {
    const HiddenCharacters& c = GetParam();
    Type(c.typed);
    Confirm();
    if (!c.stored) {
        EXPECT_TRUE(prompt->ActiveSelf());
        EXPECT_FALSE(engine.Prefs().HasKey(PrefKeys::Username));
        EXPECT_FALSE(engine.IsSceneLoadPending());
        return;
    }
    EXPECT_FALSE(prompt->ActiveSelf());
    EXPECT_EQ(engine.Prefs().GetString(PrefKeys::Username), c.stored);
    EXPECT_TRUE(engine.IsSceneLoadPending());
}

INSTANTIATE_TEST_SUITE_P(
    Names, EnterNameHidden,
    ::testing::Values(
        HiddenCharacters{"Ann\xE2\x80\xAEnnA", "AnnnnA"},                   // U+202E right-to-left override
        HiddenCharacters{"\xE2\x81\xA6" "Bo" "\xE2\x81\xA9", "Bo"},          // U+2066 .. U+2069 isolate
        HiddenCharacters{"C\xE2\x80\x8Fy\xE2\x80\x8E", "Cy"},                // right-to-left, left-to-right mark
        HiddenCharacters{"D\xE2\x80\x8B" "i\xEF\xBB\xBF", "Di"},             // zero-width space, byte-order mark
        HiddenCharacters{"E\xF3\xA0\x80\x81" "d\xF3\xA0\x81\xA1", "Ed"},   // tag characters
        HiddenCharacters{"F\xE2\x80\xA8o", "Fo"},                           // U+2028 line separator
        HiddenCharacters{"\xE2\x80\x8B\xE2\x80\x8C\xE2\x80\x8D\xE2\x81\xA0", nullptr}));  // nothing visible

TEST(NameCheck, OnlyUnicodeWhiteSpaceCountsAsBlank) {
    struct Case {
        const char* name;
        bool blank;
    } cases[] = {
        {"", true},
        {" ", true},
        {"\xC2\xA0\xC2\xA0", true},            // no-break spaces
        {"\xE3\x80\x80", true},                // ideographic space
        {"\xE2\x80\x83\xE2\x80\xAF", true},    // em space, narrow no-break space
        {"a", false},
        {"  a  ", false},
        {"\xE3\x80\x80\xE5\x90\x8D\xE3\x80\x80", false},
        {"_", false},
    };
    for (const Case& c : cases) EXPECT_EQ(NameManager::IsBlank(c.name), c.blank) << "'" << c.name << "'";
}

TEST_F(EnterName, ThePromptAnswersEnterAndTheBackKeyAndKeepsTypingOutOfTheFieldBeneath) {
    for (Key answer : {Key::Return, Key::Escape}) {
        field->SetText("");
        Type("  ");
        Confirm();
        ASSERT_TRUE(prompt->ActiveSelf());
        // Letters typed at the prompt do not land, unseen, in the field behind it.
        Type("zz");
        EXPECT_EQ(field->GetText(), "  ");
        engine.GetInput().PushKeyDown(answer);
        engine.Tick(Frame);
        engine.GetInput().PushKeyUp(answer);
        EXPECT_FALSE(prompt->ActiveSelf()) << static_cast<int>(answer);
        EXPECT_EQ(engine.PendingScene(), "");
        // The field has the keyboard again.
        Type("Di");
        EXPECT_EQ(field->GetText(), "  Di");
        EXPECT_FALSE(prompt->ActiveSelf());
    }
}

TEST_F(EnterName, EnterOnThePromptWithItsOkPressedTooClosesItOnce) {
    // The window turns Enter into a tap on the prompt's OK as well as the key itself.
    Type(" ");
    Confirm();
    ASSERT_TRUE(prompt->ActiveSelf());
    engine.GetInput().PushTap({0, -130});
    engine.GetInput().PushKeyDown(Key::Return);
    engine.Tick(Frame);
    EXPECT_FALSE(prompt->ActiveSelf()) << "the same Enter must not confirm the blank name again";
    EXPECT_TRUE(field->IsFocused());
}

TEST_F(EnterName, EnterThatOpensThePromptLeavesItOpen) {
    // The window's Enter presses the confirm button and is the key itself, in one frame.
    engine.GetInput().PushTap({0, -300});
    engine.GetInput().PushKeyDown(Key::Return);
    engine.Tick(Frame);
    engine.GetInput().PushKeyUp(Key::Return);
    engine.Tick(Frame);
    EXPECT_TRUE(prompt->ActiveSelf());
    EXPECT_EQ(engine.PendingScene(), "");
}
