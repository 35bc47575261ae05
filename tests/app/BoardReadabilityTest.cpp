#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/snakes/OffscreenGame.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/PreferenceStorage.h"
#include "engine/Preferences.h"
#include "game/BoardLayout.h"
#include "game/DiceController.h"
#include "game/GameManager.h"
#include "game/Player.h"
#include "game/PrefKeys.h"

// What a player sees of the board on a phone-sized screen (540 x 960, a
// square is 50 px): tokens, square numbers, pop-ups and the rule labels, read
// from the renderer's draw list and from the pixels it composited.
namespace {

using engine::render::PixelRect;
using Item = engine::render::SceneRenderer::Item;
using Kind = engine::render::SceneRenderer::ItemKind;

constexpr int Width = 540, Height = 960;
constexpr float SquarePx = 50;

bool IsToken(const Item& item) { return item.kind == Kind::Sprite && item.name.rfind("token/", 0) == 0; }

std::unique_ptr<engine::Preferences> MatchPrefs(int mode) {
    auto prefs = std::make_unique<engine::Preferences>(std::make_unique<engine::MemoryPreferenceStorage>());
    prefs->SetString(PrefKeys::Username, "Ann");
    prefs->SetInt(PrefKeys::PlayMode, 1);  // pass and play: the test makes every roll
    prefs->SetInt(PrefKeys::NumberOfPlayers, 4);
    prefs->SetInt(PrefKeys::SnakesShow, 0);  // the snakes stay on the board
    prefs->SetInt(PrefKeys::Mode, mode);
    return prefs;
}

class Board : public ::testing::Test {
protected:
    explicit Board(int mode = 0) : game(Width, Height, MatchPrefs(mode), 7) {}
    void SetUp() override {
        ASSERT_TRUE(game.Ok()) << game.Error();
        std::string error;
        ASSERT_TRUE(game.Start("SampleScene", error)) << error;
        gm = GameManager::Instance();
        ASSERT_NE(gm, nullptr);
        game.RunFrames(6.5);  // past the introduction: the die can be rolled
    }
    // Puts a token on a square as if it had walked there.
    void Place(int slot, int square) {
        Player* p = gm->PlayerAt(slot);
        engine::GameObject* sq = game.GetEngine().Find(std::to_string(square));
        ASSERT_TRUE(p && sq);
        p->currentPosition = square;
        p->nextPosition = sq->transform.Position() + p->positionOffset;
        p->nextPosition.z = p->transform->Position().z;
        p->transform->SetPosition(p->nextPosition);
    }
    // The current player rolls `face` as soon as the die allows it.
    void Roll(int face) {
        DiceController* dice = gm->dice;
        for (int i = 0; i < 900 && !(dice->canRoll && !dice->isRolling); ++i)
            game.RunFrames(OffscreenGame::FrameSeconds);
        ASSERT_TRUE(dice->canRoll);
        dice->forcedFaces.push_back(face);
        dice->OnTap();
    }
    const std::vector<Item>& Frame() {
        game.Render();
        return game.Renderer().Items();
    }
    std::vector<PixelRect> TokenBounds() {
        std::vector<PixelRect> out;
        for (const Item& item : Frame())
            if (IsToken(item)) out.push_back(item.bounds);
        return out;
    }
    OffscreenGame game;
    GameManager* gm = nullptr;
};

class TwistBoard : public Board {
protected:
    TwistBoard() : Board(1) {}
};

}  // namespace

TEST_F(Board, TokensAreLargeAndLieAboveSnakesLaddersNumbersAndTickets) {
    // Tokens on a snake's body, a ladder's rail and a snake's head.
    Place(0, 16);
    Place(1, 45);
    Place(2, 64);
    const std::vector<Item>& items = Frame();
    size_t lastOther = 0, firstToken = items.size(), tokens = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        if (IsToken(item)) {
            firstToken = std::min(firstToken, i);
            ++tokens;
            EXPECT_GE(item.bounds.w, 0.6f * SquarePx) << "a token is big enough to see at a glance";
        } else if (item.kind == Kind::SkeletonPiece || item.name == "board/numbers" ||
                   (item.kind == Kind::Sprite && item.name == "ui/ticket")) {
            lastOther = std::max(lastOther, i);
        }
    }
    EXPECT_EQ(tokens, 4u);
    EXPECT_GT(firstToken, lastOther) << "every token is drawn after the snakes, ladders, numbers and tickets";
}

TEST_F(Board, SquareNumbersAreDrawnOverTheSnakesLaddersAndTickets) {
    const std::vector<Item>& items = Frame();
    int numbers = -1, lastPiece = -1, pieces = 0, lastTicket = -1;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].name == "board/numbers") numbers = static_cast<int>(i);
        if (items[i].kind == Kind::SkeletonPiece && items[i].bounds.Intersects({20, 200, 500, 500})) {
            lastPiece = static_cast<int>(i);
            ++pieces;
        }
        if (items[i].kind == Kind::Sprite && items[i].name == "ui/ticket") lastTicket = static_cast<int>(i);
    }
    ASSERT_GE(numbers, 0);
    EXPECT_GT(pieces, 20);
    EXPECT_GE(lastTicket, 0) << "tickets lie on the board";
    EXPECT_GT(numbers, lastPiece);
    EXPECT_GT(numbers, lastTicket);
}

TEST_F(Board, ATokenHopsOnEverySquareItStepsTo) {
    Place(0, 2);
    Place(1, 70);
    Place(2, 70);
    Place(3, 70);
    auto redTop = [&] {
        for (const Item& item : Frame())
            if (item.name == "token/red") return item.bounds.y;
        return 10000;
    };
    game.RunFrames(0.1);
    const int restTop = redTop();
    Roll(3);  // 2 -> 5 along the bottom row: each step is level
    std::vector<int> lifts;  // how high each hop rises, in pixels
    bool up = false;
    for (int f = 0; f < 6 * 60; ++f) {
        game.RunFrames(OffscreenGame::FrameSeconds);
        int lift = restTop - redTop();
        if (lift > 2 && !up) lifts.push_back(0);
        up = lift > 2;
        if (up) lifts.back() = std::max(lifts.back(), lift);
    }
    EXPECT_EQ(lifts.size(), 3u) << "three steps, three hops";
    for (int lift : lifts) EXPECT_GE(lift, 0.15f * SquarePx);
    EXPECT_EQ(gm->PlayerAt(0)->currentPosition, 5);
    EXPECT_EQ(redTop(), restTop) << "it lands back on the board";
}

TEST_F(Board, TheSixPopupHidesNoTokenWhereverTheTokensAre) {
    // One token at the start, one near the finish's row, one finished, one
    // mid-board: the pop-up comes while the first walks.
    Place(1, 97);
    Place(2, 101);
    Place(3, 55);
    Roll(6);
    bool seen = false;
    for (int f = 0; f < 150; ++f) {  // 2.5 s: the tumble, then the pop-up
        game.RunFrames(OffscreenGame::FrameSeconds);
        const std::vector<Item>& items = Frame();
        for (const Item& popup : items) {
            if (popup.name != "ui/popup" || popup.command.tint.a < 0.5f) continue;
            seen = true;
            for (const Item& token : items)
                if (IsToken(token)) EXPECT_FALSE(popup.bounds.Intersects(token.bounds)) << token.name << " frame " << f;
        }
    }
    EXPECT_TRUE(seen);
}

TEST_F(Board, TheFinishWordStaysClearOfTheChequeredFlag) {
    Frame();
    const Item* word = game.Renderer().FindItem("Finish");
    ASSERT_NE(word, nullptr);
    // The letters are dark on the yellow plate: anything white inside the
    // word's box is a chequer cell (the plate's sparkle is above the word).
    PixelRect box = word->bounds;
    int white = 0;
    for (int y = box.y + 3; y < box.Bottom() - 3; ++y)
        for (int x = box.x + 3; x < box.Right() - 3; ++x) {
            uint32_t p = game.Target().Pixel(x, y);
            if (((p >> 16) & 0xFF) > 235 && ((p >> 8) & 0xFF) > 235 && (p & 0xFF) > 235) ++white;
        }
    EXPECT_EQ(white, 0);
}

TEST_F(TwistBoard, TheTwistRuleIsReadableAndNoLadderOrSnakeCrossesIt) {
    const std::vector<Item>& items = Frame();
    const Item* label = nullptr;
    const Item* plate = nullptr;
    for (const Item& item : items) {
        if (item.name == "2, 3, 5 win") label = &item;
        if (item.name == "board/hint" && item.object && item.object->Parent() &&
            item.object->Parent()->Name() == "TwistModeTarget")
            plate = &item;
    }
    ASSERT_NE(label, nullptr);
    ASSERT_NE(plate, nullptr);
    EXPECT_GE(label->bounds.h, 0.3f * SquarePx) << "letters big enough to read on a phone";
    // The label's image reaches 3 px past its letters.
    PixelRect letters{label->bounds.x + 3, label->bounds.y + 3, label->bounds.w - 6, label->bounds.h - 6};
    EXPECT_EQ(letters.Intersection(plate->bounds), letters) << "the words sit on their plate";
    for (const Item& item : items)
        if (item.kind == Kind::SkeletonPiece) EXPECT_FALSE(item.bounds.Intersects(plate->bounds)) << item.name;
}

TEST(MenuReadability, ThePlayerCountFiguresStandOutOnTheirBlueBalls) {
    auto prefs = std::make_unique<engine::Preferences>(std::make_unique<engine::MemoryPreferenceStorage>());
    prefs->SetString(PrefKeys::Username, "Ann");
    OffscreenGame game(Width, Height, std::move(prefs), 7);
    ASSERT_TRUE(game.Ok()) << game.Error();
    std::string error;
    ASSERT_TRUE(game.Start("MainMenu", error)) << error;
    game.RunFrames(1);
    ASSERT_TRUE(game.TapObject("FriendsButton", error)) << error;
    game.RunFrames(1);
    ASSERT_TRUE(game.TapObject("NextButton", error)) << error;
    game.RunFrames(1);
    game.Render();
    // "2" is the chosen count (a light ball), "3" and "4" are not (darker
    // balls): on each, the figure's own strokes are near white.
    for (const char* figure : {"2", "3", "4"}) {
        const Item* item = game.Renderer().FindItem(figure);
        ASSERT_NE(item, nullptr) << figure;
        int light = 0, all = 0;
        for (int y = item->bounds.y; y < item->bounds.Bottom(); ++y)
            for (int x = item->bounds.x; x < item->bounds.Right(); ++x, ++all) {
                uint32_t p = game.Target().Pixel(x, y);
                if (((p >> 16) & 0xFF) > 225 && ((p >> 8) & 0xFF) > 225 && (p & 0xFF) > 225) ++light;
            }
        EXPECT_GT(light, all / 10) << figure;
    }
}

namespace {

// The tutorial's board picture, stepped through with its Next control.
class TutorialBoard : public ::testing::Test {
protected:
    TutorialBoard() : game(Width, Height, MatchPrefs(0), 7) {}
    void SetUp() override {
        ASSERT_TRUE(game.Ok()) << game.Error();
        std::string error;
        ASSERT_TRUE(game.Start("Tutorial", error)) << error;
        game.RunFrames(1);
    }
    // Taps Next until the object is showing.
    void StepUntilShown(const std::string& name) {
        std::string error;
        for (int i = 0; i < 14; ++i) {
            engine::GameObject* o = game.GetEngine().FindIncludingInactive(name);
            if (o && o->ActiveInHierarchy()) break;
            ASSERT_TRUE(game.TapObject("NextButton", error)) << error;
            game.RunFrames(0.5);
        }
        engine::GameObject* o = game.GetEngine().FindIncludingInactive(name);
        ASSERT_TRUE(o && o->ActiveInHierarchy()) << name << " never showed";
        game.RunFrames(1);
    }
    // Where each square number is in the draw list of a new frame.
    std::vector<size_t> Numbers() {
        game.Render();
        std::vector<size_t> out;
        const std::vector<Item>& items = game.Renderer().Items();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].kind == Kind::TextMesh && items[i].object && items[i].object->Parent() &&
                items[i].object->Parent()->Name() == "Numbers")
                out.push_back(i);
        return out;
    }
    std::vector<uint32_t> PixelsOf(PixelRect r) {
        std::vector<uint32_t> out;
        for (int y = r.y; y < r.Bottom(); ++y)
            for (int x = r.x; x < r.Right(); ++x) out.push_back(game.Target().Pixel(x, y));
        return out;
    }
    OffscreenGame game;
};

}  // namespace

TEST_F(TutorialBoard, TheTwistPagesPicturesLeaveEverySquareNumberAsItIs) {
    StepUntilShown("TwistHome");
    engine::GameObject* twist = game.GetEngine().Find("TwistHome");
    ASSERT_NE(twist, nullptr);
    struct Seen {
        std::string text;
        PixelRect bounds;
        std::vector<uint32_t> pixels;
    };
    std::vector<Seen> with;
    for (size_t i : Numbers()) {
        const Item& item = game.Renderer().Items()[i];
        with.push_back({std::string(item.name), item.bounds, PixelsOf(item.bounds)});
    }
    ASSERT_EQ(with.size(), 100u);
    // The same page without the turn back at 100, the jump from 97 and its
    // label: a number that looks different was drawn over.
    twist->SetActive(false);
    game.Render();
    for (const Seen& n : with) {
        std::vector<uint32_t> without = PixelsOf(n.bounds);
        size_t changed = 0;
        for (size_t p = 0; p < without.size(); ++p) changed += without[p] != n.pixels[p];
        EXPECT_EQ(changed, 0u) << "square " << n.text << " is partly hidden by the Twist pictures";
    }
}

TEST_F(TutorialBoard, SquareNumbersAreDrawnOverTheMarksSnakesAndLadders) {
    StepUntilShown("Snakes");
    std::vector<size_t> numbers = Numbers();
    ASSERT_EQ(numbers.size(), 100u);
    const std::vector<Item>& items = game.Renderer().Items();
    int covered = 0, under = 0;
    for (size_t n : numbers)
        for (size_t i = 0; i < items.size(); ++i) {
            if (i == n || items[i].kind == Kind::TextMesh || !items[i].bounds.Intersects(items[n].bounds)) continue;
            if (i > n) {
                ++covered;
                ADD_FAILURE() << items[i].name << " is drawn over square " << items[n].name;
            } else if (items[i].name != "tutorial/board-base") {
                ++under;
            }
        }
    EXPECT_EQ(covered, 0);
    EXPECT_GT(under, 100) << "the marks, snakes and ladders meet the numbers they lie on";
}
