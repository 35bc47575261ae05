#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/snakes/OffscreenGame.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/InputField.h"
#include "engine/PreferenceStorage.h"
#include "engine/Preferences.h"

// The name field as drawn: a tap between two letters puts the caret there,
// on the picture and in the text.
namespace {

using Kind = engine::render::SceneRenderer::ItemKind;

struct NameFieldCaret : ::testing::Test {
    OffscreenGame game{1080, 1920,
                       std::make_unique<engine::Preferences>(std::make_unique<engine::MemoryPreferenceStorage>())};
    std::string error;
    engine::InputField* field = nullptr;

    void SetUp() override {
        ASSERT_TRUE(game.Ok()) << game.Error();
        ASSERT_TRUE(game.Start("EnterName", error)) << error;
        game.RunFrames(0.2);
        engine::GameObject* o = game.GetEngine().Find("NameField");
        ASSERT_NE(o, nullptr);
        field = o->GetComponent<engine::InputField>();
        ASSERT_NE(field, nullptr);
    }
    // The caret's left edge in target pixels, from a frame in which it shows (it blinks).
    int CaretX() {
        for (int i = 0; i < 60; ++i) {
            game.Render();
            for (const auto& item : game.Renderer().Items())
                if (item.kind == Kind::Caret) return item.bounds.x;
            game.RunFrames(1.0 / 60);
        }
        return -1;
    }
};

}  // namespace

TEST_F(NameFieldCaret, ATapBetweenTwoLettersPutsTheCaretThereAndTheNextLetterGoesThere) {
    game.Type("Zo\xC3\xAB Smith");
    game.RunFrames(0.1);
    const int atEnd = CaretX();
    ASSERT_GT(atEnd, 0);

    // Where "Zoë" ends on screen: the field's text starts at its inset.
    const engine::Transform& t = field->gameObject->transform;
    float textLeft = t.WorldMatrix().Apply({-t.pivot.x * t.size.x, 0}).x + field->TextInset();
    float zoe = game.Renderer().MeasureText("Zo\xC3\xAB", field->TextFontSize(), false);
    float smith = game.Renderer().MeasureText(" Smith", field->TextFontSize(), false);
    ASSERT_GT(zoe, 20);
    // Screen coordinates of a full-size shot: x from the left edge, y from the top.
    game.TapAt({540 + textLeft + zoe + 2, 960 - t.WorldMatrix().Apply({0, 0}).y});
    game.RunFrames(0.1);
    EXPECT_EQ(field->Caret(), std::string("Zo\xC3\xAB").size());
    const int between = CaretX();
    // The caret moved back by the drawn width of " Smith" (1 logical unit = 1 pixel at full size).
    EXPECT_NEAR(atEnd - between, smith, 6) << "at the end " << atEnd << ", after the tap " << between;

    game.Type("!");
    game.RunFrames(0.1);
    EXPECT_EQ(field->GetText(), "Zo\xC3\xAB! Smith");

    ASSERT_TRUE(game.PressKey("home", error)) << error;
    game.RunFrames(0.1);
    const int home = CaretX();
    EXPECT_NEAR(home, 540 + textLeft, 6) << "Home puts the caret before the first letter";
    ASSERT_TRUE(game.PressKey("select-all", error)) << error;
    game.RunFrames(0.1);
    game.Render();
    bool marked = false;
    for (const auto& item : game.Renderer().Items()) marked = marked || item.kind == Kind::Selection;
    EXPECT_TRUE(marked) << "the marked text is drawn marked";
    game.Type("Bo");
    game.RunFrames(0.1);
    EXPECT_EQ(field->GetText(), "Bo");
}
