#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "app/snakes/OffscreenGame.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/PreferenceStorage.h"
#include "engine/Preferences.h"
#include "game/DiceController.h"
#include "game/GameManager.h"
#include "game/Player.h"
#include "game/PrefKeys.h"

// What the renderer really draws of the snakes, with the "hidden snakes"
// choice on and off: the pieces of every snake character in the frame's
// draw list, not the state of a flag.
namespace {

using Item = engine::render::SceneRenderer::Item;

// The snake character ("s<head>" under "Snakes") a drawn piece belongs to, or null.
const engine::GameObject* SnakeOf(const Item& item) {
    for (const engine::GameObject* o = item.object; o; o = o->Parent()) {
        const engine::GameObject* up = o->Parent();
        if (up && up->Name() == "Snakes") return o;
    }
    return nullptr;
}

class HiddenSnakes : public ::testing::TestWithParam<int> {
protected:
    HiddenSnakes() : game(540, 960, Prefs(GetParam()), 99) {}
    static std::unique_ptr<engine::Preferences> Prefs(int snakesShow) {
        auto prefs = std::make_unique<engine::Preferences>(std::make_unique<engine::MemoryPreferenceStorage>());
        prefs->SetString(PrefKeys::Username, "Ann");
        prefs->SetInt(PrefKeys::PlayMode, 1);  // pass and play: the test makes every roll
        prefs->SetInt(PrefKeys::NumberOfPlayers, 2);
        prefs->SetInt(PrefKeys::SnakesShow, snakesShow);
        return prefs;
    }
    void SetUp() override {
        ASSERT_TRUE(game.Ok()) << game.Error();
        std::string error;
        ASSERT_TRUE(game.Start("SampleScene", error)) << error;
    }
    // The snakes with at least one piece (body, head, jaw) in the frame, by name.
    std::set<std::string> DrawnSnakes() {
        game.Render();
        std::set<std::string> drawn;
        for (const Item& item : game.Renderer().Items())
            if (item.kind == engine::render::SceneRenderer::ItemKind::SkeletonPiece)
                if (const engine::GameObject* snake = SnakeOf(item)) drawn.insert(snake->Name());
        return drawn;
    }
    // Whether the glow under a snake is in the frame.
    bool GlowDrawn() {
        for (const Item& item : game.Renderer().Items())
            if (item.name == "snake/figure") return true;
        return false;
    }
    OffscreenGame game;
};

}  // namespace

TEST_P(HiddenSnakes, SnakesVanishAfterTheIntroductionAndOneShowsOnlyWhileItBites) {
    const bool hidden = GetParam() == 1;
    GameManager* gm = GameManager::Instance();
    ASSERT_NE(gm, nullptr);
    const size_t all = gm->snakes.size();
    ASSERT_GT(all, 1u);

    game.RunFrames(5.8);
    EXPECT_EQ(DrawnSnakes().size(), all) << "every snake is on view while the die is introduced";
    EXPECT_FALSE(GlowDrawn());
    game.RunFrames(0.4);
    EXPECT_EQ(DrawnSnakes().size(), hidden ? 0u : all);

    // The first token walks 14 -> 16, the head of the snake 16 -> 6.
    Player* p = gm->PlayerAt(0);
    ASSERT_NE(p, nullptr);
    engine::GameObject* from = game.GetEngine().Find("14");
    ASSERT_NE(from, nullptr);
    p->currentPosition = 14;
    p->transform->SetPosition(from->transform.Position() + p->positionOffset);
    DiceController* dice = gm->dice;
    for (int i = 0; i < 600 && !(dice->canRoll && !dice->isRolling); ++i) game.RunFrames(OffscreenGame::FrameSeconds);
    ASSERT_TRUE(dice->canRoll);
    dice->forcedFaces.push_back(2);
    dice->OnTap();
    for (int i = 0; i < 900 && p->currentPosition != 16; ++i) game.RunFrames(OffscreenGame::FrameSeconds);
    ASSERT_EQ(p->currentPosition, 16);

    game.RunFrames(0.6);  // the bite is under way
    std::set<std::string> biting = DrawnSnakes();
    if (hidden)
        EXPECT_EQ(biting, std::set<std::string>{"s16"}) << "only the biting snake shows";
    else
        EXPECT_EQ(biting.size(), all);
    EXPECT_TRUE(GlowDrawn());

    game.RunFrames(1.2);  // the token is at the tail and the bite is over
    EXPECT_EQ(p->currentPosition, 6);
    EXPECT_EQ(DrawnSnakes().size(), hidden ? 0u : all);
    EXPECT_FALSE(GlowDrawn());
}

TEST_P(HiddenSnakes, ABiteThatArrivesFromAnotherDeviceShowsItsSnakeToo) {
    const bool hidden = GetParam() == 1;
    GameManager* gm = GameManager::Instance();
    ASSERT_NE(gm, nullptr);
    const size_t all = gm->snakes.size();
    int index = -1;
    for (size_t i = 0; i < all; ++i)
        if (gm->snakes[i].origin == 16) index = static_cast<int>(i);
    ASSERT_GE(index, 0);
    game.RunFrames(6.5);
    ASSERT_EQ(DrawnSnakes().size(), hidden ? 0u : all);
    // What a room's "MSnakeEffect" does on a device whose token did not move.
    gm->MSnakeEffect(index);
    game.RunFrames(0.5);
    if (hidden)
        EXPECT_EQ(DrawnSnakes(), std::set<std::string>{"s16"});
    else
        EXPECT_EQ(DrawnSnakes().size(), all);
    game.RunFrames(1.2);
    EXPECT_EQ(DrawnSnakes().size(), hidden ? 0u : all) << "gone again once the bite is over";
}

INSTANTIATE_TEST_SUITE_P(SnakesShow, HiddenSnakes, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 1 ? std::string("Hidden") : std::string("AlwaysShown");
                         });
