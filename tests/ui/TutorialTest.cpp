/*
 * Checks the letter-by-letter label and the tutorial built on it. The Typing tests use a bare
 * label and writer; the Tutorial tests load the tutorial scene, tap its controls through their
 * buttons and read the label, the board parts and the stored preferences. Many waits are multiples
 * of the letter delay that end half a letter off a step, so that rounding cannot change how many
 * letters show. The writer's tasks in the scheduler tell whether a typing is still running.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/Animation.h"
#include "engine/Button.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/Preferences.h"
#include "engine/Text.h"
#include "engine/TextMesh.h"
#include "engine/Utf8.h"
#include "game/PrefKeys.h"
#include "scenes/TutorialScene.h"
#include "ui/TutorialManager.h"
#include "ui/TypeWriterText.h"

using namespace engine;

namespace {

constexpr double Frame = 1.0 / 60;
constexpr double Letter = TypeWriterText::LetterDelay;

struct Typing : ::testing::Test {
    Engine engine;
    Text* label = nullptr;
    TypeWriterText* writer = nullptr;
    Typing() {
        GameObject* o = engine.CreateObject("Instructions");
        label = o->AddComponent<Text>();
        writer = o->AddComponent<TypeWriterText>();
    }
};

// The pointers stay null until Open has run, so a test calls it before using them. Being a
// separate call, it also lets a test stop the clock beforehand.
struct Tutorial : ::testing::Test {
    Engine engine;
    TutorialManager* tutorial = nullptr;
    Text* label = nullptr;

    void Open() {
        engine.GetRandom().Seed(7);
        RegisterTutorialScene(engine);
        // The last step loads SampleScene, so a scene of that name must be registered; one named
        // object is enough to recognise it.
        engine.RegisterScene("SampleScene", [](Engine& e) { e.CreateObject("MatchStandIn"); });
        ASSERT_TRUE(engine.LoadScene("Tutorial"));
        engine.Tick(Frame);  // the switch
        engine.Tick(Frame);  // Start
        tutorial = engine.FindObjectOfType<TutorialManager>();
        ASSERT_NE(tutorial, nullptr);
        label = tutorial->typeWriterText->textBox;
    }
    // Goes through Click, so a disabled control fails the test instead of being operated anyway.
    // The return type is void because the ASSERT macros need it.
    void Press(GameObject* control) {
        auto* button = control->GetComponent<Button>();
        ASSERT_TRUE(button->Click()) << control->Name() << " could not be operated";
    }
    void Next() { Press(tutorial->buttonObject); }
    bool Shown(const GameObject* o) const { return o->ActiveSelf(); }
};

}  // namespace

TEST_F(Typing, AnimateTextRevealsOneLetterPerStepAndEndsAStepAfterTheFullText) {
    writer->AnimateTextFromTutorial("Roll!");
    EXPECT_EQ(label->text, "");
    // Steps fall on whole multiples of Letter. The waits add up to 1.5, 4.5, 5.5 and 6.5 letters,
    // so 1, 4 and 5 letters show and the sixth step only ends the task.
    engine.FastForward(Letter * 1.5);
    EXPECT_EQ(label->text, "R");
    engine.FastForward(Letter * 3);
    EXPECT_EQ(label->text, "Roll");
    engine.FastForward(Letter);
    EXPECT_EQ(label->text, "Roll!");
    EXPECT_EQ(engine.GetScheduler().CountOwnedBy(writer), 1u);
    engine.FastForward(Letter);
    EXPECT_EQ(engine.GetScheduler().CountOwnedBy(writer), 0u);
    EXPECT_EQ(label->text, "Roll!");
}

TEST_F(Typing, SkippingCutsTheTypingOffAndStartsTheNewTextFromItsFirstLetter) {
    const std::string first = "The first text is long enough to be cut off.";
    const std::string second = "Second.";
    writer->SkipToNextText(first);
    engine.FastForward(Letter * 10.5);
    ASSERT_EQ(label->text, first.substr(0, 10));
    writer->SkipToNextText(second);
    EXPECT_EQ(label->text, "");
    std::set<std::string> seen;
    // 40 half-letter waits make 20 letters of time, ample for the 7 characters and the ending
    // step. A leftover of the first typing would put a text into the set that is not a beginning
    // of the second one.
    for (int i = 0; i < 40; ++i) {
        engine.FastForward(Letter / 2);
        seen.insert(label->text);
    }
    for (const std::string& s : seen) EXPECT_EQ(second.compare(0, s.size(), s), 0) << "'" << s << "'";
    EXPECT_EQ(label->text, second);
    EXPECT_EQ(engine.GetScheduler().CountOwnedBy(writer), 0u);
}

TEST_F(Typing, EveryStepShowsWholeCharactersOnly) {
    // Two-, three- and four-byte characters and a combining accent.
    const std::string text = "Gr\xC3\xBC\xC3\x9F" "e \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x90\x8D e\xCC\x81!";
    writer->AnimateTextFromTutorial(text);
    size_t steps = 0;
    std::string last;
    // The limit of 200 ends the loop if the typing never does.
    while (engine.GetScheduler().CountOwnedBy(writer) > 0 && steps < 200) {
        EXPECT_TRUE(utf8::IsValid(label->text)) << steps;
        EXPECT_EQ(text.compare(0, label->text.size(), label->text), 0);
        // The first pass finds the label still empty and has nothing to compare; each change after
        // it must add exactly one code point, however many bytes that takes.
        if (label->text != last) {
            EXPECT_EQ(utf8::CountCodePoints(label->text), utf8::CountCodePoints(last) + 1);
        }
        last = label->text;
        engine.FastForward(Letter);
        ++steps;
    }
    EXPECT_EQ(label->text, text);
    EXPECT_EQ(steps, utf8::CountCodePoints(text) + 1);
}

TEST_F(Typing, ControlCharactersInATextNeverReachTheLabel) {
    // The literal is split because a hex escape takes in all the hex digits that follow, so the b
    // would otherwise become part of it.
    writer->AnimateTextFromTutorial("a\x1b" "b\nc");
    engine.FastForward(1);
    EXPECT_EQ(label->text, "abc");
}

TEST_F(Tutorial, OpeningItResumesTimeLeftStoppedByAPausedMatch) {
    engine.SetTimeScale(0);
    Open();
    EXPECT_EQ(engine.TimeScale(), 1);
    // Reaching the third letter shows that time really runs: half a second of delay, then 3.5
    // letters.
    engine.FastForward(0.5 + Letter * 3.5);
    EXPECT_EQ(label->text, tutorial->instructionTextData[0].substr(0, 3));
}

TEST_F(Tutorial, TheIntroTypesTheFirstTextHalfASecondAfterOpening) {
    Open();
    engine.FastForward(0.45);
    EXPECT_EQ(label->text, "");
    const std::string& intro = tutorial->instructionTextData[0];
    // Together with the 0.45 above this passes the half-second mark by 0.05, then allows one
    // letter delay for each character of the text.
    engine.FastForward(0.1 + Letter * utf8::CountCodePoints(intro));
    EXPECT_EQ(label->text, intro);
}

TEST_F(Tutorial, TappingNextWhileTypingCutsTheTextOffForTheNextStep) {
    Open();
    engine.FastForward(0.5 + Letter * 20.5);
    const std::string& intro = tutorial->instructionTextData[0];
    ASSERT_EQ(label->text, intro.substr(0, 20));
    Next();
    EXPECT_EQ(label->text, "");
    const std::string& step1 = tutorial->instructionTextData[1];
    for (int i = 0; i < 30; ++i) {
        engine.FastForward(Letter);
        ASSERT_EQ(step1.compare(0, label->text.size(), label->text), 0) << "'" << label->text << "'";
    }
    // size() counts bytes, which are never fewer than the characters, so the wait is long enough
    // for text of any kind.
    engine.FastForward(Letter * step1.size());
    EXPECT_EQ(label->text, step1);
}

TEST_F(Tutorial, ANextTapBeforeTheIntroLeavesOneTypingOnTheLabel) {
    Open();
    Next();
    // One second carries the clock past the half-second mark where the intro would begin; a second
    // task would mean that it had started beside the tapped text.
    engine.FastForward(1);
    EXPECT_EQ(engine.GetScheduler().CountOwnedBy(tutorial->typeWriterText), 1u);
    engine.FastForward(Letter * tutorial->instructionTextData[1].size());
    EXPECT_EQ(label->text, tutorial->instructionTextData[1]);
}

TEST_F(Tutorial, EachStepShowsItsPartOfTheBoardPicture) {
    Open();
    TutorialManager& t = *tutorial;
    const std::vector<std::pair<const char*, GameObject*>> parts = {
        {"title", t.titleObject},        {"base", t.boardBaseObject},      {"numbers", t.numbersObject},
        {"grid", t.gridObject},          {"direction", t.directionLineObject}, {"start", t.startObject},
        {"primes", t.primesObject},      {"squares", t.squaresObject},     {"snakes", t.snakesObject},
        {"ladders", t.laddersObject},    {"pool", t.playersPoolObject},    {"dice", t.diceObject},
        {"normalHome", t.normalHome},    {"twistHome", t.twistHome},
    };
    // What is on view after each step, from the opening (step 0) to step 12.
    const std::vector<std::set<std::string>> expected = {
        {"title"},
        {"title", "base", "numbers", "grid", "direction"},
        {"title", "base", "numbers", "grid", "direction", "start"},
        {"title", "base", "numbers", "grid", "direction", "start", "pool"},
        {"title", "base", "numbers", "grid", "direction", "primes"},
        {"title", "base", "numbers", "grid", "direction", "start", "squares"},
        {"title", "base", "numbers", "grid", "direction", "start", "squares", "primes", "dice"},
        {"title", "base", "numbers", "grid", "direction", "start", "squares", "primes"},
        {"base", "numbers", "grid", "direction", "start", "squares", "primes", "pool", "normalHome"},
        {"base", "numbers", "grid", "direction", "start", "squares", "primes", "pool", "twistHome"},
        {"base", "numbers", "grid", "direction", "start", "squares", "primes", "pool", "twistHome", "ladders"},
        {"base", "numbers", "grid", "direction", "start", "squares", "primes", "pool", "twistHome", "ladders",
         "snakes"},
        {"base", "numbers", "grid", "direction", "start", "squares", "primes", "pool", "normalHome", "ladders",
         "snakes", "dice"},
    };
    // The index is the step number, and step 0 needs no tap. Parts come and go, so absence is
    // checked too: step 4 drops start and pool and adds primes.
    for (size_t step = 0; step < expected.size(); ++step) {
        if (step > 0) Next();
        engine.FastForward(0.5);
        EXPECT_EQ(t.currentTextInt, static_cast<int>(step));
        for (auto& [name, object] : parts)
            EXPECT_EQ(Shown(object), expected[step].count(name) == 1) << name << " after step " << step;
    }
}

TEST_F(Tutorial, TheNextControlMovesAsideForTheDie) {
    Open();
    Transform& next = tutorial->buttonObject->transform;
    const float rest = next.localPosition.y;
    for (int step = 1; step <= 6; ++step) Next();
    engine.FastForward(1);
    EXPECT_EQ(next.Owner().GetComponent<Animation>()->LastPlayed(), "shiftup");
    EXPECT_GT(next.localPosition.y, rest);
    Next();  // 7
    engine.FastForward(1);
    EXPECT_EQ(next.Owner().GetComponent<Animation>()->LastPlayed(), "shiftdown");
    // The match is exact, not near: the way down must end on the very value the control started
    // from, or repeated moves could drift.
    EXPECT_EQ(next.localPosition.y, rest);
}

TEST_F(Tutorial, TheDieRollsItsOwnFacesEndsOnSixAndTheLastTapOpensTheMatch) {
    Open();
    // At step 12 the tutorial waits for the die, so Next is disabled and a tap on the die leads
    // on.
    for (int step = 1; step <= 12; ++step) Next();
    auto* nextButton = tutorial->buttonObject->GetComponent<Button>();
    auto* dieButton = tutorial->diceObject->GetComponent<Button>();
    EXPECT_FALSE(nextButton->interactable);
    EXPECT_TRUE(dieButton->interactable);
    EXPECT_EQ(tutorial->hand->Owner().Parent(), tutorial->diceObject);
    EXPECT_EQ(tutorial->hand->AnchoredPosition().x, 120);
    EXPECT_FALSE(nextButton->Click());

    auto* face = tutorial->diceObject->GetComponent<Image>();
    Press(tutorial->diceObject);  // step 13
    EXPECT_EQ(tutorial->currentTextInt, 13);
    EXPECT_FALSE(dieButton->interactable);
    std::set<std::string> faces;
    const double rollStart = engine.GetTime().time;
    // Sampling ends at 0.95 seconds; the 0.1 added below takes the clock past the point where the
    // roll must have ended.
    while (engine.GetTime().time - rollStart < 0.95) {
        engine.Tick(Frame);
        faces.insert(face->sprite);
    }
    EXPECT_GT(faces.size(), 1u);
    for (const std::string& f : faces)
        EXPECT_NE(std::find(tutorial->diceFaces.begin(), tutorial->diceFaces.end(), f), tutorial->diceFaces.end()) << f;

    engine.FastForward(0.1);
    EXPECT_FALSE(tutorial->rotateDice);
    EXPECT_EQ(face->sprite, tutorial->diceFaces[5]);
    EXPECT_EQ(tutorial->hand->Owner().Parent(), tutorial->playerButton->Owner().Parent());
    EXPECT_EQ(tutorial->hand->AnchoredPosition().x, 300);
    EXPECT_FALSE(nextButton->interactable);

    engine.FastForward(1.5);
    const std::string& last = tutorial->instructionTextData[13];
    EXPECT_FALSE(label->text.empty());
    EXPECT_EQ(last.compare(0, label->text.size(), label->text), 0);
    EXPECT_FALSE(Shown(tutorial->diceObject));
    EXPECT_TRUE(nextButton->interactable);
    EXPECT_EQ(tutorial->buttonObject->GetComponent<Animation>()->LastPlayed(), "shiftdown");
    // Step 13 must not store the mark yet; the closing tap does that.
    EXPECT_FALSE(engine.Prefs().HasKey(PrefKeys::TutorialShown));

    Next();  // step 14
    EXPECT_EQ(engine.Prefs().GetInt(PrefKeys::TutorialShown, 0), 1);
    engine.Tick(Frame);
    EXPECT_EQ(engine.ActiveScene(), "SampleScene");
    EXPECT_NE(engine.Find("MatchStandIn"), nullptr);
}

TEST_F(Tutorial, LeavingBeforeTheEndDoesNotMarkTheTutorialSeen) {
    Open();
    for (int step = 1; step <= 5; ++step) Next();
    engine.LoadScene("SampleScene");
    engine.Tick(Frame);
    EXPECT_FALSE(engine.Prefs().HasKey(PrefKeys::TutorialShown));
}

TEST_F(Tutorial, StepsOutsideOneToFourteenDoNothing) {
    Open();
    // 0 and 15 lie just outside the range. The calls go straight to TutorialCheck, past the
    // button. The unchanged opening picture shows that no step ran: step 1 would show the board
    // and step 14 would leave the scene.
    for (int step : {0, -1, 15, 99}) tutorial->TutorialCheck(step);
    engine.FastForward(1);
    EXPECT_FALSE(Shown(tutorial->boardBaseObject));
    EXPECT_TRUE(Shown(tutorial->titleObject));
    EXPECT_EQ(engine.ActiveScene(), "Tutorial");
}

TEST_F(Tutorial, TheBoardNumbersAreTheSquaresOwnNames) {
    Open();
    Next();
    // The numbers come into view with step 1; the tick after it lets their labels take the names.
    engine.Tick(Frame);
    GameObject* numbers = tutorial->numbersObject;
    ASSERT_EQ(numbers->Children().size(), 100u);
    for (auto& square : numbers->Children())
        EXPECT_EQ(square->GetComponent<TextMesh>()->text, square->Name());
}
