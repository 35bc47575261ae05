#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/snakes/GameRuntime.h"
#include "app/snakes/OffscreenGame.h"
#include "economy/TicketScatterer.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/PreferenceStorage.h"
#include "engine/Preferences.h"
#include "engine/Button.h"
#include "engine/Text.h"
#include "game/DiceController.h"
#include "game/GameManager.h"
#include "game/PrefKeys.h"
#include "scenes/art/BoardPictures.h"
#include "ui/UIManager.h"

// Every scene on every shape of screen a phone, a tablet or a desktop
// browser gives it, as drawn: the scene reaches every edge (no bars), what
// is anchored to an edge is on screen and clear of the board, a tap where a
// button is drawn presses it, and the labels stay readable on the smallest
// phone.
namespace {

using engine::GameObject;
using engine::Vec2;
using engine::render::PixelRect;
using Item = engine::render::SceneRenderer::Item;
using Kind = engine::render::SceneRenderer::ItemKind;

struct Shape {
    const char* name;
    int w, h;              // CSS pixels, drawn one pixel each
    int top = 0, bottom = 0;  // the safe area's margins: a notch, a home bar
};
const Shape Shapes[] = {
    {"phone 360x640", 360, 640},     {"phone 390x844", 390, 844},     {"phone 430x932", 430, 932},
    {"notched phone 390x844", 390, 844, 47, 34},
    {"tablet 768x1024", 768, 1024}, {"tablet 800x1280", 800, 1280}, {"desktop 1280x800", 1280, 800},
};

std::unique_ptr<engine::Preferences> Prefs(bool named, int playMode = 0) {
    auto p = std::make_unique<engine::Preferences>(std::make_unique<engine::MemoryPreferenceStorage>());
    if (named) p->SetString(PrefKeys::Username, "Ann");
    p->SetInt(PrefKeys::PlayMode, playMode);
    p->SetInt(PrefKeys::NumberOfPlayers, 2);
    p->SetInt(PrefKeys::TutorialShown, 1);
    p->SetInt(PrefKeys::Sound, 0);
    p->SetInt(PrefKeys::Music, 0);
    return p;
}

struct Screen {
    Screen(const Shape& s, bool named, int playMode = 0) : game(s.w, s.h, Prefs(named, playMode), 11), shape(s) {
        if (game.Ok()) game.Renderer().safeArea = {0, 0, static_cast<float>(s.top), static_cast<float>(s.bottom)};
    }
    OffscreenGame game;
    Shape shape;
    std::string error;

    engine::Engine& E() { return game.GetEngine(); }
    const engine::render::Viewport& View() { return game.Renderer().GetViewport(); }
    GameObject* Object(const std::string& path) {
        size_t slash = path.find('/');
        GameObject* o = E().Find(path.substr(0, slash));
        if (o && slash != std::string::npos) o = o->FindChild(path.substr(slash + 1));
        return o;
    }
    // The pixels an object's own pictures were drawn on in the last frame.
    PixelRect Drawn(const GameObject* o) {
        PixelRect all;
        for (const Item& item : game.Renderer().Items())
            if (item.object == o && (item.kind == Kind::Image || item.kind == Kind::Text)) {
                if (all.Empty()) {
                    all = item.bounds;
                    continue;
                }
                int l = std::min(all.x, item.bounds.x), t = std::min(all.y, item.bounds.y);
                int r = std::max(all.Right(), item.bounds.Right()), b = std::max(all.Bottom(), item.bounds.Bottom());
                all = {l, t, r - l, b - t};
            }
        return all;
    }
    PixelRect Drawn(const std::string& path) {
        GameObject* o = Object(path);
        EXPECT_NE(o, nullptr) << path;
        return o ? Drawn(o) : PixelRect{};
    }
    // A finger on the middle of what was drawn for the object.
    void TapDrawn(const std::string& path) {
        PixelRect r = Drawn(path);
        ASSERT_FALSE(r.Empty()) << path << " is not drawn";
        Vec2 logical = View().ToLogical({r.x + r.w / 2.0f, r.y + r.h / 2.0f});
        E().GetInput().PushTap(logical);
        game.RunFrames(0.1);
        game.Render();
    }
    bool Shown(const std::string& path) {
        GameObject* o = Object(path);
        return o && o->ActiveInHierarchy();
    }
};

// The share of an edge's pixels that show the renderer's bare background,
// the colour bars would have.
double BareShare(OffscreenGame& game, bool row, int at) {
    engine::Color bg = game.Renderer().background;
    auto byte = [](float v) { return static_cast<uint32_t>(std::lround(v * 255)); };
    uint32_t bare = byte(bg.r) << 16 | byte(bg.g) << 8 | byte(bg.b);
    int w = game.Target().Width(), h = game.Target().Height();
    int n = row ? w : h, hits = 0;
    for (int i = 0; i < n; ++i) {
        uint32_t p = row ? game.Target().Pixel(i, at) : game.Target().Pixel(at, i);
        int close = 0;
        for (int shift : {16, 8, 0}) close += std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((bare >> shift) & 0xFF)) <= 3;
        hits += close == 3;
    }
    return static_cast<double>(hits) / n;
}

void ExpectNoBars(Screen& s, const char* scene) {
    SCOPED_TRACE(scene);
    int w = s.game.Target().Width(), h = s.game.Target().Height();
    EXPECT_LT(BareShare(s.game, true, 0), 0.02) << "top row";
    EXPECT_LT(BareShare(s.game, true, h - 1), 0.02) << "bottom row";
    EXPECT_LT(BareShare(s.game, false, 0), 0.02) << "left column";
    EXPECT_LT(BareShare(s.game, false, w - 1), 0.02) << "right column";
}

// Wholly on screen, clear of the safe area's margins, and (when a board is
// given) clear of the board.
void ExpectPlaced(Screen& s, const std::string& path, PixelRect board = {}) {
    PixelRect r = s.Drawn(path);
    ASSERT_FALSE(r.Empty()) << path << " is not drawn";
    // A pixel of smoothing margin either side.
    EXPECT_GE(r.x, -1) << path;
    EXPECT_GE(r.y, s.shape.top - 1) << path;
    EXPECT_LE(r.Right(), s.game.Target().Width() + 1) << path;
    EXPECT_LE(r.Bottom(), s.game.Target().Height() - s.shape.bottom + 1) << path;
    // Drawn bounds carry a pixel of smoothing each side: two that only touch overlap by that much.
    PixelRect inner{r.x + 2, r.y + 2, r.w - 4, r.h - 4};
    if (!board.Empty()) EXPECT_FALSE(inner.Intersects(board)) << path << " lies over the board";
}

// On the smallest phone a logical unit is a third of a CSS pixel: 30 units
// are 10 px, the least a label is drawn at; one that shrinks to stay on one
// line never goes under 8 px. Words and numbers drawn on the board, in the
// world, are read as closely: 10 px as drawn, the square numbers (letters
// in the board's picture) too.
// Returns how many texts of the world (and pictures of numbers) it read.
int ExpectReadable(Screen& s, const char* scene) {
    if (s.shape.w != 360) return 0;
    int worldTexts = 0;
    for (const Item& item : s.game.Renderer().Items()) {
        if (item.kind == Kind::TextMesh) {
            ++worldTexts;
            EXPECT_GE(item.fontPixels, 9.9f) << scene << ": \"" << item.name << "\" on the board at " << item.fontPixels << " px";
        }
        if (item.kind == Kind::Sprite && item.name == "board/numbers") {
            // The picture spans the 10.4 squares of the board's frame.
            ++worldTexts;
            float px = item.bounds.h / 10.4f * SquareNumberSize;
            EXPECT_GE(px, 9.9f) << scene << ": the square numbers at " << px << " px";
        }
        if (item.kind != Kind::Text || !item.object) continue;
        const auto* text = item.object->GetComponent<engine::Text>();
        if (!text || text->text.empty()) continue;
        float px = text->fontSize * s.View().scale;
        EXPECT_GE(px, 9.9f) << scene << ": \"" << text->text << "\" at " << px << " px";
        if (text->singleLine) EXPECT_GE(px * text->minScale, 7.9f) << scene << ": \"" << text->text << "\" shrunk";
        EXPECT_GE(item.fontPixels, text->singleLine ? 7.9f : 9.9f) << scene << ": \"" << text->text << "\" drawn at "
                                                                  << item.fontPixels << " px";
    }
    return worldTexts;
}

class ScreenShapes : public ::testing::TestWithParam<Shape> {};

}  // namespace

TEST_P(ScreenShapes, NameEntryFillsTheScreenAndItsButtonTakesTaps) {
    Screen s(GetParam(), false);
    ASSERT_TRUE(s.game.Ok()) << s.game.Error();
    ASSERT_TRUE(s.game.Start("EnterName", s.error)) << s.error;
    s.game.RunFrames(0.2);
    s.game.Render();
    ExpectNoBars(s, "EnterName");
    ExpectReadable(s, "EnterName");
    for (const char* path : {"NameField", "ConfirmButton", "Logo"}) ExpectPlaced(s, path);
    // Nothing typed: the button's tap brings up the prompt.
    s.TapDrawn("ConfirmButton");
    EXPECT_TRUE(s.Shown("BlankNamePrompt"));
    ExpectNoBars(s, "EnterName with its prompt");
}

TEST_P(ScreenShapes, TheMenuHangsItsTitleFromTheTopAndStandsItsSettingsOnTheBottom) {
    Screen s(GetParam(), true);
    ASSERT_TRUE(s.game.Ok()) << s.game.Error();
    ASSERT_TRUE(s.game.Start("MainMenu", s.error)) << s.error;
    s.game.RunFrames(0.5);
    s.game.Render();
    ExpectNoBars(s, "MainMenu");
    ExpectReadable(s, "MainMenu");
    const int h = s.game.Target().Height();
    const float unit = s.View().scale;
    for (const char* path : {"MainPanel/PlayButton", "MainPanel/ExitButton", "MainPanel/SoundButton",
                             "MainPanel/SnakesToggle", "TicketTracker"})
        ExpectPlaced(s, path);
    // The settings row stands the same height above the bottom edge on
    // every shape, the ticket balance as far below the top.
    PixelRect sound = s.Drawn("MainPanel/SoundButton"), tickets = s.Drawn("TicketTracker");
    EXPECT_NEAR((h - s.shape.bottom - sound.Bottom()) / unit, 260 - 75, 8);
    EXPECT_LT((tickets.y - s.shape.top) / unit, 80);
    EXPECT_LT(s.Drawn("MainPanel/ExitButton").Bottom(), sound.y) << "the buttons stay above the settings";
    s.TapDrawn("MainPanel/PlayButton");
    s.game.RunFrames(0.5);
    s.game.Render();
    EXPECT_TRUE(s.Shown("ModesPanel"));
    ExpectPlaced(s, "ModesPanel/Container/NormalVsComputer");
    ExpectNoBars(s, "MainMenu with a panel");
}

TEST_P(ScreenShapes, TheTutorialKeepsTheBoardWholeBetweenItsWordsAndItsControls) {
    Screen s(GetParam(), true);
    ASSERT_TRUE(s.game.Ok()) << s.game.Error();
    ASSERT_TRUE(s.game.Start("Tutorial", s.error)) << s.error;
    s.game.RunFrames(1);
    s.game.Render();
    ExpectNoBars(s, "Tutorial");
    ExpectReadable(s, "Tutorial");
    // Next, tapped where it is drawn, goes on to the board.
    const Item* board = nullptr;
    for (int i = 0; i < 4 && !(board = s.game.Renderer().FindItem("tutorial/board-base")); ++i) {
        s.TapDrawn("NextButton");
        s.game.RunFrames(1);
        s.game.Render();
    }
    ASSERT_NE(board, nullptr) << "Next never showed the board";
    ExpectNoBars(s, "Tutorial with the board");
    ExpectPlaced(s, "NextButton", board->bounds);
    PixelRect title = s.Drawn("Title");
    if (!title.Empty()) EXPECT_FALSE(title.Intersects(board->bounds));
    EXPECT_GE(board->bounds.x, -1);
    EXPECT_LE(board->bounds.Right(), s.game.Target().Width() + 1);
    EXPECT_GE(board->bounds.y, -1);
    EXPECT_LE(board->bounds.Bottom(), s.game.Target().Height() + 1);
    // Every page's words and numbers on the board read on the smallest phone.
    int boardTexts = 0;
    for (int page = 0; page < 16 && s.Shown("NextButton"); ++page) {
        boardTexts += ExpectReadable(s, ("Tutorial page " + std::to_string(page)).c_str());
        s.TapDrawn("NextButton");
        s.game.RunFrames(1);
        s.game.Render();
    }
    if (s.shape.w == 360) EXPECT_GE(boardTexts, 100) << "the square numbers at least";
}

TEST_P(ScreenShapes, TheMatchKeepsTheBoardWholeAndCentredWithTheHudAroundIt) {
    Screen s(GetParam(), true);
    ASSERT_TRUE(s.game.Ok()) << s.game.Error();
    ASSERT_TRUE(s.game.Start("SampleScene", s.error)) << s.error;
    // Until the die has come in and can be tapped.
    for (int i = 0; i < 600; ++i) {
        s.game.RunFrames(1.0 / 60);
        GameManager* gm = GameManager::Instance();
        DiceController* d = gm ? gm->dice : nullptr;
        if (d && d->button && d->button->interactable && !d->isRolling &&
            std::fabs(d->transform->AnchoredPosition().y - DiceController::ShownPosition.y) < 1)
            break;
    }
    s.game.Render();
    ExpectNoBars(s, "SampleScene");
    if (s.shape.w == 360) {
        // The numbers, "Start", "Finish" and the rule beside the cup; then
        // the Twist rule, shown as a Twist match shows it.
        EXPECT_GE(ExpectReadable(s, "SampleScene"), 4);
        GameManager* gm = GameManager::Instance();
        gm->normalModeTarget->SetActive(false);
        gm->twistModeTarget->SetActive(true);
        s.game.Render();
        EXPECT_NE(s.game.Renderer().FindItem("2, 3, 5 win"), nullptr);
        ExpectReadable(s, "SampleScene in Twist");
        gm->twistModeTarget->SetActive(false);
        gm->normalModeTarget->SetActive(true);
        s.game.Render();
    }
    const Item* frame = s.game.Renderer().FindItem("board/frame-glossed");
    ASSERT_NE(frame, nullptr);
    const PixelRect framed = frame->bounds;
    const int w = s.game.Target().Width(), h = s.game.Target().Height();
    // The squares, inside the frame's rim of 0.2 units (the ticket balance
    // may touch the rim, as it does on the reference screen).
    const int rim = static_cast<int>(std::lround(20 * s.View().scale));
    const PixelRect board{framed.x + rim, framed.y + rim, framed.w - 2 * rim, framed.h - 2 * rim};
    // Whole, and centred across (the camera stands half a square low).
    EXPECT_GE(framed.x, -1);
    EXPECT_LE(framed.Right(), w + 1);
    EXPECT_GE(framed.y, -1);
    EXPECT_LE(framed.Bottom(), h + 1);
    EXPECT_NEAR(framed.x + framed.w / 2.0, w / 2.0, 2);
    for (const char* path : {"PlayerPanel1", "PlayerPanel2", "Dice", "SoundButton", "MusicButton", "TutorialButton",
                             "PauseButton", "TicketsHolder"})
        ExpectPlaced(s, path, board);
    // Tickets picked up fly to the balance where it is drawn on this shape.
    GameObject* scatterer = s.E().Find(TicketScatterer::ObjectName);
    ASSERT_NE(scatterer, nullptr);
    Vec2 goal;
    ASSERT_TRUE(app::ObjectCentre(s.E(), *scatterer, goal));
    Vec2 goalPixel = s.View().ToPixel(goal);
    PixelRect holder = s.Drawn("TicketsHolder");
    EXPECT_TRUE(goalPixel.x >= holder.x && goalPixel.x <= holder.Right() && goalPixel.y >= holder.y &&
                goalPixel.y <= holder.Bottom())
        << "tickets fly to " << goalPixel.x << "," << goalPixel.y;
    // The cards across the top and the ticket balance keep their heights
    // below the safe area's top edge: a notch pushes both down alike.
    EXPECT_NEAR((s.Drawn("PlayerPanel1").y - s.shape.top) / s.View().scale, 165 - 135, 8);
    EXPECT_NEAR((holder.y - s.shape.top) / s.View().scale, 355 - 42, 8) << "the ticket balance";

    // A tap where the pause button is drawn pauses; where Resume is drawn resumes.
    s.TapDrawn("PauseButton");
    ASSERT_TRUE(s.Shown("PausePanel"));
    ExpectNoBars(s, "SampleScene paused");
    ExpectPlaced(s, "PausePanel/Window");
    s.TapDrawn("PausePanel/Window/ResumeButton");
    EXPECT_FALSE(s.Shown("PausePanel"));
    // And a tap on the die's drawn place rolls it.
    s.TapDrawn("Dice");
    EXPECT_TRUE(GameManager::Instance()->dice->isRolling);

    // The results cover the whole screen too.
    UIManager* ui = UIManager::Of(GameManager::Instance());
    ASSERT_NE(ui, nullptr);
    ui->gameOverPanel->SetActive(true);
    s.game.RunFrames(0.1);
    s.game.Render();
    ExpectNoBars(s, "the results");
    ExpectPlaced(s, "GameOverPanel/Window");
    ExpectReadable(s, "the results");
}

TEST_P(ScreenShapes, TheConnectScreenHangsItsTitleFromTheTopAndItsWayBackFromTheBottom) {
    Screen s(GetParam(), true, 2);
    ASSERT_TRUE(s.game.Ok()) << s.game.Error();
    ASSERT_TRUE(s.game.Start("SampleScene", s.error)) << s.error;
    s.game.RunFrames(0.5);
    s.game.Render();
    ASSERT_TRUE(s.Shown("ConnectCanvas"));
    ExpectNoBars(s, "the connect screen");
    ExpectReadable(s, "the connect screen");
    for (const char* path : {"BackButton", "Title"}) ExpectPlaced(s, path);
    EXPECT_NEAR((s.Drawn("Title").y - s.shape.top) / s.View().scale, 200 - 55, 12) << "the title hangs from the top";
    const PixelRect back = s.Drawn("BackButton");
    EXPECT_NEAR((s.game.Target().Height() - s.shape.bottom - back.Bottom()) / s.View().scale, 160 - 60, 8);
}

// A window resized (or a phone turned) mid-match moves the ticket balance:
// tickets collected before and after it fly to where it is drawn now, and
// the tickets still lying on the board stay on their squares.
TEST(ScreenTurned, TicketsFlyToTheBalanceWhereItIsDrawnNow) {
    Screen s({"phone 390x844", 390, 844}, true);
    ASSERT_TRUE(s.game.Ok()) << s.game.Error();
    ASSERT_TRUE(s.game.Start("SampleScene", s.error)) << s.error;
    s.game.RunFrames(1);
    s.game.Render();
    auto* scatterer = s.E().Find(TicketScatterer::ObjectName)->GetComponent<TicketScatterer>();
    ASSERT_NE(scatterer, nullptr);
    // Three tickets on three squares: one collected before the resize, one
    // after it, one left lying.
    std::vector<size_t> picked;
    for (size_t i = 0; i < scatterer->tickets.size() && picked.size() < 3; ++i) {
        bool fresh = scatterer->availableTickets[i].Get() != nullptr;
        for (size_t j : picked) fresh = fresh && scatterer->tickets[j] != scatterer->tickets[i];
        if (fresh) picked.push_back(i);
    }
    ASSERT_EQ(picked.size(), 3u) << "the seed lays tickets on three squares";
    GameObject* before = scatterer->availableTickets[picked[0]].Get();
    GameObject* after = scatterer->availableTickets[picked[1]].Get();
    GameObject* lying = scatterer->availableTickets[picked[2]].Get();
    auto pixelOf = [&](const GameObject& o) {
        Vec2 at;
        EXPECT_TRUE(app::ObjectCentre(s.E(), o, at));
        return s.View().ToPixel(at);
    };
    auto drawnCentre = [&](const GameObject* o, Vec2& at) {
        for (const Item& item : s.game.Renderer().Items())
            if (item.object == o && item.kind == Kind::Sprite && item.command.tint.a > 0.01f) {
                at = {item.bounds.x + item.bounds.w / 2.0f, item.bounds.y + item.bounds.h / 2.0f};
                return true;
            }
        return false;
    };
    auto inside = [](Vec2 p, PixelRect r) { return p.x >= r.x && p.x <= r.Right() && p.y >= r.y && p.y <= r.Bottom(); };

    scatterer->CollectableTicket(scatterer->tickets[picked[0]]);
    s.game.RunFrames(0.4);  // flying
    // How far above the screen's middle (where the board is) the balance is drawn, in logical units.
    auto aboveMiddle = [&](PixelRect r) { return s.View().ToLogical({0, static_cast<float>(r.y)}).y; };
    s.game.Render();
    const float wasAbove = aboveMiddle(s.Drawn("TicketsHolder"));
    // The window becomes the smallest phone's: the balance comes nearer the board.
    ASSERT_TRUE(s.game.Resize(360, 640, s.error)) << s.error;
    s.game.Render();
    const PixelRect holder = s.Drawn("TicketsHolder"), icon = s.Drawn("TicketsHolder/Icon");
    ASSERT_FALSE(icon.Empty());
    ASSERT_GT(wasAbove - aboveMiddle(holder), 150) << "the resize moved the balance";
    Vec2 square = pixelOf(*s.E().Find(std::to_string(scatterer->tickets[picked[2]]))), seen;
    ASSERT_TRUE(drawnCentre(lying, seen));
    const float squarePx = 100 * s.View().scale;
    EXPECT_NEAR(seen.x, square.x, 0.1f * squarePx) << "a ticket left lying stays on its square";
    EXPECT_NEAR(seen.y, square.y, 0.3f * squarePx) << "a ticket left lying stays on its square";

    // Collected after the resize: its last drawn place, as it is credited,
    // lies on the balance.
    scatterer->CollectableTicket(scatterer->tickets[picked[1]]);
    Vec2 last{-1, -1};
    for (int f = 0; f < 120; ++f) {
        s.game.RunFrames(OffscreenGame::FrameSeconds);
        s.game.Render();
        drawnCentre(after, last);
    }
    EXPECT_TRUE(inside(last, holder)) << "last drawn at " << last.x << "," << last.y;
    // Where both flights end: on the balance's ticket picture.
    s.game.RunFrames(3);
    s.game.Render();
    for (const GameObject* ticket : {before, after}) {
        Vec2 end = pixelOf(*ticket);
        EXPECT_TRUE(inside(end, icon)) << "a ticket's flight ends at " << end.x << "," << end.y << ", the balance's ticket is at "
                                       << icon.x << "," << icon.y << " " << icon.w << "x" << icon.h;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ScreenShapes, ::testing::ValuesIn(Shapes), [](const auto& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});

namespace {

// Every draw of an object and of what hangs from it, as one rectangle, and
// the place of its last draw in the frame's list (-1: not drawn).
struct DrawnTree {
    PixelRect bounds;
    int last = -1;
};
DrawnTree DrawnUnder(OffscreenGame& game, const GameObject* root) {
    DrawnTree out;
    const std::vector<Item>& items = game.Renderer().Items();
    for (size_t i = 0; i < items.size(); ++i) {
        const GameObject* o = items[i].object;
        while (o && o != root) o = o->Parent();
        if (!o) continue;
        out.last = static_cast<int>(i);
        if (out.bounds.Empty()) {
            out.bounds = items[i].bounds;
            continue;
        }
        int l = std::min(out.bounds.x, items[i].bounds.x), t = std::min(out.bounds.y, items[i].bounds.y);
        int r = std::max(out.bounds.Right(), items[i].bounds.Right());
        int b = std::max(out.bounds.Bottom(), items[i].bounds.Bottom());
        out.bounds = {l, t, r - l, b - t};
    }
    return out;
}

// The brightness of each pixel of a rectangle.
std::vector<int> Brightness(OffscreenGame& game, PixelRect r) {
    std::vector<int> out;
    for (int y = r.y; y < r.Bottom(); ++y)
        for (int x = r.x; x < r.Right(); ++x) {
            uint32_t p = game.Target().Pixel(x, y);
            out.push_back(static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)));
        }
    return out;
}

}  // namespace

TEST(ModalShade, ThePopUpsShadeCoversTheTicketBalanceLikeEverythingBehindIt) {
    struct Case {
        const char* scene;
        const char* balance;
        const char* tap;
        const char* panel;
    };
    const Case cases[] = {
        {"MainMenu", "TicketTracker", "HowToPlayButton", "TutorialPanel"},
        {"MainMenu", "TicketTracker", "PlayButton", "ModesPanel"},
        {"MainMenu", "TicketTracker", "CreditsButton", "CreditsPanel"},
        {"SampleScene", TicketScatterer::HolderName, "PauseButton", "PausePanel"},
        {"SampleScene", TicketScatterer::HolderName, "TutorialButton", "LeavePanel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + ", " + c.panel);
        Screen s({"phone 390x844", 390, 844}, true);
        ASSERT_TRUE(s.game.Ok()) << s.game.Error();
        ASSERT_TRUE(s.game.Start(c.scene, s.error)) << s.error;
        s.game.RunFrames(7);  // a match's die has come in
        s.game.Render();
        GameObject* balance = s.E().Find(c.balance);
        ASSERT_NE(balance, nullptr);
        DrawnTree before = DrawnUnder(s.game, balance);
        ASSERT_FALSE(before.bounds.Empty()) << "the balance is drawn";
        std::vector<int> bright = Brightness(s.game, before.bounds);

        ASSERT_TRUE(s.game.TapObject(c.tap, s.error)) << s.error;
        s.game.RunFrames(1);
        s.game.Render();
        ASSERT_TRUE(s.Shown(c.panel));
        GameObject* panel = s.Object(c.panel);
        int shade = -1;
        const std::vector<Item>& items = s.game.Renderer().Items();
        for (size_t i = 0; i < items.size() && shade < 0; ++i)
            if (items[i].object == panel) shade = static_cast<int>(i);
        ASSERT_GE(shade, 0) << "the panel's shade is drawn";
        DrawnTree under = DrawnUnder(s.game, balance);
        EXPECT_LT(under.last, shade) << "the balance is drawn before the shade, beneath it";
        std::vector<int> dimmed = Brightness(s.game, before.bounds);
        ASSERT_EQ(dimmed.size(), bright.size());
        size_t darker = 0;
        for (size_t i = 0; i < bright.size(); ++i) darker += dimmed[i] < bright[i] * 0.9;
        EXPECT_GT(darker, bright.size() * 9 / 10) << "the balance is dimmed with the rest";
    }
}
