#include <gtest/gtest.h>

#include <string>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Preferences.h"
#include "engine/render/RecordingCompositor.h"
#include "engine/render/SceneRenderer.h"
#include "game/PrefKeys.h"
#include "scenes/MatchScene.h"
#include "scenes/art/GameArt.h"

// The player cards of the match as the renderer draws them: what text went
// into each name's image, and where that image lies on its card.
namespace {

using engine::render::SceneRenderer;
using Kind = SceneRenderer::ItemKind;

constexpr const char* Ellipsis = "\u2026";

struct Hud {
    engine::Engine engine;
    engine::render::RecordingCompositor target{1080, 1920};
    GameArt art;
    SceneRenderer renderer{target, &art};

    explicit Hud(const std::string& name) {
        engine.Prefs().SetString(PrefKeys::Username, name);
        engine.Prefs().SetInt(PrefKeys::NumberOfPlayers, 4);
        RegisterSampleScene(engine);
        engine.LoadScene("SampleScene");
        engine.Tick(0);
        engine.Tick(0);
        engine.RunFor(1, 1.0 / 60);
        renderer.Render(engine);
    }
    const SceneRenderer::Item* Card(int slot) {
        const std::string entry = "PlayerPanel" + std::to_string(slot + 1);
        for (const auto& item : renderer.Items())
            if (item.name == "ui/player-panel" && item.object && item.object->Name() == entry) return &item;
        return nullptr;
    }
    const SceneRenderer::Item* Label(const std::string& text) {
        for (const auto& item : renderer.Items())
            if (item.kind == Kind::Text && item.name == text) return &item;
        return nullptr;
    }
    const engine::render::RecordingCompositor::ImageInfo* Drawn(const SceneRenderer::Item* item) {
        return item ? target.Info(item->command.image) : nullptr;
    }
};

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TEST(HudNames, LongNamesStayOnOneLineInsideTheirCardAndTheLongestEndWithAnEllipsis) {
    // The test canvas measures every character alike: sixteen fit once
    // shrunk, twenty-four must be cut.
    struct Case {
        std::string name;
        bool cut;
    } cases[] = {{"Zo\xC3\xAB Longnamed16c", false}, {"Zo\xC3\xAB Longnamed, twenty-four", true}};
    for (const Case& c : cases) {
        Hud hud(c.name);
        const auto* card = hud.Card(0);
        const auto* label = hud.Label(c.name);
        ASSERT_NE(card, nullptr);
        ASSERT_NE(label, nullptr) << c.name;
        const auto* drawn = hud.Drawn(label);
        ASSERT_NE(drawn, nullptr);
        ASSERT_EQ(drawn->texts.size(), 1u) << "one line: " << c.name;
        const std::string& shown = drawn->texts[0];
        if (c.cut) {
            EXPECT_TRUE(EndsWith(shown, Ellipsis)) << shown;
            const size_t kept = shown.size() - std::string(Ellipsis).size();
            EXPECT_EQ(c.name.compare(0, kept, shown, 0, kept), 0) << "a cut of the name: " << shown;
            EXPECT_GT(kept, 10u) << "as much of the name as fits";
        } else {
            EXPECT_EQ(shown, c.name);
        }
        EXPECT_GE(label->bounds.x, card->bounds.x) << c.name;
        EXPECT_LE(label->bounds.Right(), card->bounds.Right()) << c.name;
        // The bot cards' short names keep their whole text.
        const auto* bot = hud.Drawn(hud.Label("Bot 2"));
        ASSERT_NE(bot, nullptr);
        ASSERT_EQ(bot->texts.size(), 1u);
        EXPECT_EQ(bot->texts[0], "Bot 2");
    }
}

TEST(HudNames, AShortNameIsDrawnWholeAndEmojiAreNotTintedLikeTheLetters) {
    const std::string name = "Ann \xF0\x9F\x90\x8D";  // Ann and a snake
    Hud hud(name);
    const auto* label = hud.Label(name);
    ASSERT_NE(label, nullptr);
    const auto* drawn = hud.Drawn(label);
    ASSERT_NE(drawn, nullptr);
    ASSERT_EQ(drawn->texts.size(), 1u);
    EXPECT_EQ(drawn->texts[0], name);
    // A dark tint over the whole image would turn the emoji nearly black:
    // the letters are drawn in their colour instead, the image untinted.
    EXPECT_EQ(drawn->tint, engine::Color::White());
    EXPECT_FLOAT_EQ(label->command.tint.r, 1);
    EXPECT_FLOAT_EQ(label->command.tint.g, 1);
    EXPECT_FLOAT_EQ(label->command.tint.b, 1);
    // The bots' plain labels still take the ink as a tint.
    const auto* bot = hud.Drawn(hud.Label("Bot 1"));
    ASSERT_NE(bot, nullptr);
    const auto* botItem = hud.Label("Bot 1");
    bool tinted = bot->tint != engine::Color::White() || botItem->command.tint != engine::Color::White();
    EXPECT_TRUE(tinted);
}
