/*
 * Renders small scenes into a compositor that records what it is given, and checks the list of
 * items, the images created and the pixels damaged. Frame ticks the engine and then renders, so a
 * change made to an object shows in the next Frame. CountingArt counts how often a picture is
 * really drawn, while the recording target counts created images and composited draws; comparing
 * these separates work that is reused from work that is repeated. Positions in a scene are centred
 * with y up, whereas item bounds are target pixels from the top left with y down.
 */
#include "engine/render/SceneRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "engine/Button.h"
#include "engine/Camera.h"
#include "engine/Canvas.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/Renderer.h"
#include "engine/SkeletonAnimation.h"
#include "engine/SpriteRenderer.h"
#include "engine/Text.h"
#include "engine/TextMesh.h"
#include "engine/render/ArtSource.h"
#include "engine/render/RecordingCompositor.h"
#include "engine/render/VectorCanvas.h"

using namespace engine;
using engine::render::PixelRect;
using engine::render::RecordingCompositor;
using engine::render::SceneRenderer;

namespace {

// Knows every name except those starting with "missing/", and counts how
// often each picture was drawn.
class CountingArt : public render::ArtSource {
public:
    bool Draw(std::string_view sprite, render::VectorCanvas& canvas) const override {
        if (sprite.substr(0, 8) == "missing/") return false;
        ++draws[std::string(sprite)];
        canvas.BeginPath();
        canvas.Rect(0, 0, static_cast<float>(canvas.Width()), static_cast<float>(canvas.Height()));
        canvas.Fill(render::Paint::Solid(Color::White()));
        return true;
    }
    // Mutable because Draw is const in the interface but still has to count.
    mutable std::map<std::string, int> draws;
};

Vec2 Centre(const PixelRect& r) { return {r.x + r.w / 2.0f, r.y + r.h / 2.0f}; }

class SceneRendererTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, so art and target exist before the
    // renderer that refers to them, and they are destroyed after it.
    SceneRendererTest() : target(1080, 1920), renderer(target, &art) {}

    // Inside the fixture this name hides the component type, which is why the type is written
    // engine::Canvas here. Camera below does the same.
    GameObject* Canvas(int order = 0) {
        GameObject* c = e.CreateObject("Canvas" + std::to_string(order));
        c->AddComponent<engine::Canvas>()->sortingOrder = order;
        c->transform.size = engine::Canvas::ReferenceSize;
        return c;
    }
    // The sprite name doubles as the object's name, and tests look up the resulting item by it.
    Image* Picture(GameObject* parent, const std::string& sprite, Vec2 at, Vec2 size) {
        GameObject* o = e.CreateObject(sprite, parent);
        o->transform.size = size;
        o->transform.SetAnchoredPosition(at);
        auto* img = o->AddComponent<Image>();
        img->sprite = sprite;
        return img;
    }
    // At the default 100 pixels per unit, the 1080 by 1920 target shows 10.8 by 19.2 world units.
    GameObject* Camera(Vec3 at, float ppu = 100) {
        GameObject* cam = e.CreateObject("Main Camera");
        cam->SetTag("MainCamera");
        cam->transform.localPosition = at;
        cam->AddComponent<engine::Camera>()->pixelsPerUnit = ppu;
        return cam;
    }
    SpriteRenderer* WorldSprite(const std::string& sprite, Vec3 at, Vec2 size, int order = 0) {
        GameObject* o = e.CreateObject(sprite);
        o->transform.localPosition = at;
        auto* sr = o->AddComponent<SpriteRenderer>();
        sr->sprite = sprite;
        sr->size = size;
        sr->sortingOrder = order;
        return sr;
    }
    // Items are listed from back to front, so a smaller index lies beneath a larger one. The first
    // match is returned, or -1 if the name is absent.
    int IndexOf(std::string_view name) {
        const auto& items = renderer.Items();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].name == name) return static_cast<int>(i);
        return -1;
    }
    void Frame(double dt = 1.0 / 60) {
        e.Tick(dt);
        renderer.Render(e);
    }

    Engine e;
    CountingArt art;
    RecordingCompositor target;
    SceneRenderer renderer;
};

}  // namespace

TEST_F(SceneRendererTest, APictureIsDrawnOnceAndReusedWhileItDoesNotChange) {
    Picture(Canvas(), "ui/panel", {0, 0}, {400, 300});
    Frame();
    Frame();
    Frame();
    EXPECT_EQ(art.draws["ui/panel"], 1);
    ASSERT_NE(renderer.FindItem("ui/panel"), nullptr);
}

TEST_F(SceneRendererTest, ALabelIsDrawnAgainOnlyWhenItsTextChanges) {
    GameObject* canvas = Canvas();
    GameObject* o = e.CreateObject("Label", canvas);
    o->transform.size = {400, 100};
    auto* text = o->AddComponent<Text>();
    text->text = "12";
    Frame();
    // Taken after the first frame, so that only images made later are counted.
    int made = target.CreatedImages();
    Frame();
    EXPECT_EQ(target.CreatedImages(), made);
    text->text = "13";
    Frame();
    EXPECT_EQ(target.CreatedImages(), made + 1);
    // A new colour of the same lightness is only a tint: no new image.
    text->color = Color(1, 0.9f, 0.2f, 1);
    Frame();
    EXPECT_EQ(target.CreatedImages(), made + 1);
    const auto* item = renderer.FindItem("13");
    ASSERT_NE(item, nullptr);
    // The new colour travels with the draw command, while the label's image stays the same.
    EXPECT_FLOAT_EQ(item->command.tint.b, 0.2f);
}

TEST_F(SceneRendererTest, AStillScreenCompositesNothingAfterTheFirstFrame) {
    Picture(Canvas(), "ui/panel", {0, 0}, {400, 300});
    e.Tick(0.016);
    EXPECT_FALSE(renderer.Render(e).empty());
    // Forgets the draws of the first frame, so that the check below sees only the second.
    target.ClearDraws();
    e.Tick(0.016);
    EXPECT_TRUE(renderer.Render(e).empty());
    EXPECT_TRUE(target.Draws().empty());
}

TEST_F(SceneRendererTest, AMovingPictureRedrawsOnlyAroundItself) {
    GameObject* canvas = Canvas();
    Picture(canvas, "ui/background", {0, 0}, {1080, 1920});
    Image* token = Picture(canvas, "token/red", {0, 0}, {80, 80});
    Frame();
    token->transform->SetAnchoredPosition({10, 0});
    e.Tick(0.016);
    renderer.Render(e);
    EXPECT_GT(renderer.LastStats().damagedPixels, 0);
    // The old and new places together cover 90 by 80 pixels, 7200 in all. The bound of 40000
    // leaves room for rounding outwards but is far below the two million pixels of the full
    // background.
    EXPECT_LT(renderer.LastStats().damagedPixels, 200 * 200);
}

TEST_F(SceneRendererTest, AWorldPictureIsPlacedThroughTheMainCamera) {
    Camera({0, -0.5f, -10});
    // Square 57: row 5, column 6 counted from the right on that row: x = 2.5 - ... as the board lays it out.
    int n = 57, row = (n - 1) / 10, col = (n - 1) % 10;
    // Odd rows run the other way. For 57 the row is 5 and the column 6 becomes 3, so the token
    // stands at x -1.5, y 0.5, which is pixel (390, 860).
    if (row % 2) col = 9 - col;
    Vec3 at{col - 4.5f, row - 4.5f, -3};
    WorldSprite("token/red", at, {0.4f, 0.4f}, 10);
    Frame();
    const auto* item = renderer.FindItem("token/red");
    ASSERT_NE(item, nullptr);
    Vec2 c = Centre(item->bounds);
    // 100 pixels per unit around the screen centre, y up, camera at y -0.5.
    EXPECT_NEAR(c.x, 540 + at.x * 100, 2);
    EXPECT_NEAR(c.y, 960 - (at.y + 0.5f) * 100, 2);
    // 0.4 units are 40 pixels, and the bounds include a border of one pixel on each side.
    EXPECT_NEAR(item->bounds.w, 40 + 2, 3);
}

TEST_F(SceneRendererTest, WorldPicturesAreOrderedBySortingOrderThenNearnessThenSceneOrder) {
    Camera({0, 0, -10});
    WorldSprite("a", {0, 0, 0}, {1, 1}, 5);
    // The camera stands at z -10, so b is 8 units away and the others 10. Being nearer puts b over
    // c and d, but a still wins through its sorting order.
    WorldSprite("b", {0, 0, -2}, {1, 1}, 0);
    WorldSprite("c", {0, 0, 0}, {1, 1}, 0);
    WorldSprite("d", {0, 0, 0}, {1, 1}, 0);
    Frame();
    EXPECT_LT(IndexOf("c"), IndexOf("d"));  // same order and depth: scene order
    EXPECT_LT(IndexOf("d"), IndexOf("b"));  // nearer the camera: on top
    EXPECT_LT(IndexOf("b"), IndexOf("a"));  // higher sorting order: on top of all
}

TEST_F(SceneRendererTest, UiLayersDrawOverTheWorldInSortingOrder) {
    Camera({0, 0, -10});
    // Even a sorting order of 100 does not lift a world picture over a canvas of order -1: sorting
    // orders are compared within the world or among canvases, not across them.
    WorldSprite("world", {0, 0, 0}, {1, 1}, 100);
    Picture(Canvas(5), "high", {0, 0}, {10, 10});
    Picture(Canvas(-1), "low", {0, 0}, {10, 10});
    Frame();
    EXPECT_LT(IndexOf("world"), IndexOf("low"));
    EXPECT_LT(IndexOf("low"), IndexOf("high"));
}

TEST_F(SceneRendererTest, AlphaMultipliesDownTheHierarchy) {
    GameObject* canvas = Canvas();
    Image* parent = Picture(canvas, "parent", {0, 0}, {100, 100});
    parent->gameObject->alpha = 0.5f;
    Image* child = Picture(parent->gameObject, "child", {0, 0}, {50, 50});
    child->gameObject->alpha = 0.5f;
    child->color.a = 0.8f;
    Frame();
    ASSERT_NE(renderer.FindItem("child"), nullptr);
    // The two object alphas and the picture's own colour multiply: 0.5 * 0.5 * 0.8 = 0.2.
    EXPECT_NEAR(renderer.FindItem("child")->command.tint.a, 0.2f, 1e-5);
    parent->gameObject->alpha = 0;
    Frame();
    // At zero the child is left out of the item list altogether instead of being listed as
    // transparent.
    EXPECT_EQ(renderer.FindItem("child"), nullptr);
}

TEST_F(SceneRendererTest, InactiveAndDisabledThingsAreNotDrawn) {
    GameObject* canvas = Canvas();
    // Two separate switches are tried here: the whole object is inactive in one case, and only its
    // Image is disabled in the other.
    Picture(canvas, "hidden", {0, 0}, {100, 100})->gameObject->SetActive(false);
    Picture(canvas, "off", {0, 0}, {100, 100})->SetEnabled(false);
    Frame();
    EXPECT_EQ(renderer.FindItem("hidden"), nullptr);
    EXPECT_EQ(renderer.FindItem("off"), nullptr);
}

TEST_F(SceneRendererTest, ANonInteractableButtonIsDrawnDimmedWithItsCaption) {
    GameObject* canvas = Canvas();
    Image* image = Picture(canvas, "ui/button", {0, 0}, {300, 100});
    auto* button = image->gameObject->AddComponent<Button>();
    // The caption is a child object with no Button of its own, so its dimming has to come from the
    // parent.
    GameObject* caption = e.CreateObject("Caption", image->gameObject);
    caption->transform.size = {300, 100};
    caption->AddComponent<Text>()->text = "Roll";
    Frame();
    float bright = renderer.FindItem("ui/button")->command.tint.a;
    button->interactable = false;
    Frame();
    EXPECT_LT(renderer.FindItem("ui/button")->command.tint.a, bright);
    EXPECT_LT(renderer.FindItem("ui/button")->command.tint.r, 1);
    EXPECT_LT(renderer.FindItem("Roll")->command.tint.a, 1);
}

TEST_F(SceneRendererTest, FilledImagesShowOnlyTheirFill) {
    GameObject* canvas = Canvas();
    Image* bar = Picture(canvas, "bar", {0, 0}, {200, 20});
    bar->fillMethod = Image::FillMethod::Horizontal;
    bar->SetFillAmount(0.25f);
    Image* ring = Picture(canvas, "ring", {0, 200}, {100, 100});
    ring->fillMethod = Image::FillMethod::Radial;
    ring->SetFillAmount(0.6f);
    Image* empty = Picture(canvas, "empty", {0, 400}, {100, 100});
    empty->fillMethod = Image::FillMethod::Radial;
    empty->SetFillAmount(0);
    Frame();
    // A horizontal fill cuts both the texture region and the rectangle: a quarter of 200 pixels is
    // 50, plus a small margin.
    EXPECT_FLOAT_EQ(renderer.FindItem("bar")->command.region.u1, 0.25f);
    EXPECT_LE(renderer.FindItem("bar")->bounds.w, 200 / 4 + 4);
    // A radial fill cannot be cut out as a rectangle, so the fraction is handed to the compositor.
    // An amount of zero yields no item.
    EXPECT_FLOAT_EQ(renderer.FindItem("ring")->command.radialFill, 0.6f);
    EXPECT_EQ(renderer.FindItem("empty"), nullptr);
}

TEST_F(SceneRendererTest, AnUnknownPictureShowsALabelledPlaceholder) {
    Picture(Canvas(), "missing/thing", {0, 0}, {300, 100});
    Frame();
    const auto* item = renderer.FindItem("missing/thing");
    ASSERT_NE(item, nullptr);
    // The recording target keeps the texts drawn into each image, which makes the label readable
    // here.
    const auto* info = target.Info(item->command.image);
    ASSERT_NE(info, nullptr);
    ASSERT_FALSE(info->texts.empty());
    EXPECT_EQ(info->texts.front(), "missing/thing");
}

TEST_F(SceneRendererTest, AnAnimatedScaleReusesTheRestImageAndAPopInDrawsFewSteps) {
    Image* popup = Picture(Canvas(), "ui/popup", {0, 0}, {900, 240});
    for (int i = 0; i <= 30; ++i) {
        // Rises to 1.1 over twenty frames, then falls by 0.01 per frame to 1.
        float s = i <= 20 ? 1.1f * i / 20 : 1.1f - 0.1f * (i - 20) / 10;
        popup->transform->localScale = {s, s, 1};
        Frame();
    }
    // From nothing to 1.1 and back to 1: a handful of sizes, not thirty.
    EXPECT_LE(art.draws["ui/popup"], 6);
    popup->transform->localScale = {1.05f, 1.05f, 1};
    int before = art.draws["ui/popup"];
    Frame();
    EXPECT_EQ(art.draws["ui/popup"], before);
}

TEST_F(SceneRendererTest, AWrappedTextureShiftedByItsOffsetStillCoversItsRectangle) {
    Camera({0, 0, -10});
    GameObject* o = e.CreateObject("Tiles");
    auto* r = o->AddComponent<Renderer>();
    r->texture = "menu/tiles";
    r->size = {4, 2};
    // The shift moves the texture's seam inside the rectangle, so it takes one piece for u 0.25..1
    // and another for 0..0.25.
    r->mainTextureOffset = {0.25f, 0};
    Frame();
    auto pieces = renderer.FindItems("menu/tiles");
    ASSERT_GE(pieces.size(), 2u);
    // Starting values beyond real coordinates, so that the first piece replaces both.
    int left = 1 << 30, right = -(1 << 30);
    float widthSum = 0;
    for (auto* p : pieces) {
        left = std::min(left, p->bounds.x);
        right = std::max(right, p->bounds.Right());
        // Each piece adds the share of the texture it shows; 0.75 and 0.25 make 1, with no part
        // missing or repeated.
        widthSum += (p->command.region.u1 - p->command.region.u0) * (p->command.region.v1 - p->command.region.v0);
    }
    EXPECT_NEAR(left, 540 - 200, 3);
    EXPECT_NEAR(right, 540 + 200, 3);
    EXPECT_NEAR(widthSum, 1.0f, 1e-4);  // the pieces together show the texture once
}

TEST_F(SceneRendererTest, SkeletonPiecesFollowTheirBonesUnderFullTransforms) {
    Camera({0, 0, -10});
    auto data = std::make_shared<SkeletonData>();
    // The bone has no parent (-1) and is turned by 90 degrees.
    data->bones.push_back({"root", -1, {0, 0}, 90, {1, 1}, 1});
    SkeletonData::Slot slot;
    slot.name = "arm";
    slot.bone = 0;
    slot.attachment = "piece/arm";
    slot.offset = {1, 0};  // one unit along the bone, which points up
    slot.size = {2, 0.5f};
    data->slots.push_back(slot);
    GameObject* o = e.CreateObject("Character");
    o->transform.localPosition = {1, 0, 0};
    auto* ska = o->AddComponent<SkeletonAnimation>();
    ska->SetSkeleton(data);
    Frame();
    const auto* item = renderer.FindItem("piece/arm");
    ASSERT_NE(item, nullptr);
    // Turned with the bone, the offset (1, 0) becomes (0, 1). Added to the object's position this
    // gives world (1, 1), or pixel (640, 860).
    Vec2 c = Centre(item->bounds);
    EXPECT_NEAR(c.x, 540 + 100, 2);
    EXPECT_NEAR(c.y, 960 - 100, 2);
    // The two-unit piece stands upright: tall and narrow.
    EXPECT_NEAR(item->bounds.h, 200 + 2, 4);
    EXPECT_NEAR(item->bounds.w, 50 + 2, 4);
}

TEST_F(SceneRendererTest, AFocusedInputFieldShowsABlinkingCaretAfterItsText) {
    GameObject* canvas = Canvas();
    GameObject* o = e.CreateObject("Field", canvas);
    o->transform.size = {600, 100};
    auto* field = o->AddComponent<InputField>();
    field->SetText("Ann");
    Frame(0.1);
    EXPECT_EQ(renderer.FindItem("caret"), nullptr);
    EXPECT_NE(renderer.FindItem("Ann"), nullptr);
    field->SetFocused(true);
    bool seen = false, hidden = false;
    // Eighty frames last 1.33 seconds, long enough for the caret to be both shown and hidden at
    // least once.
    for (int i = 0; i < 80; ++i) {
        Frame(1.0 / 60);
        const auto* caret = renderer.FindItem("caret");
        (caret ? seen : hidden) = true;
        if (caret) {
            const auto* text = renderer.FindItem("Ann");
            ASSERT_NE(text, nullptr);
            // Comparing with the middle of the text is enough to tell a caret at its end from one
            // at its start, without depending on exact glyph widths.
            EXPECT_GE(caret->bounds.x, text->bounds.x + text->bounds.w / 2);
        }
    }
    EXPECT_TRUE(seen);
    EXPECT_TRUE(hidden);
}

TEST_F(SceneRendererTest, AnEmptyFieldShowsItsPlaceholder) {
    GameObject* canvas = Canvas();
    GameObject* o = e.CreateObject("Field", canvas);
    o->transform.size = {600, 100};
    o->AddComponent<InputField>()->placeholder = "Your name";
    Frame();
    // The placeholder is an item named by its own text, just like typed text.
    EXPECT_NE(renderer.FindItem("Your name"), nullptr);
}

TEST_F(SceneRendererTest, WorldTextIsDrawnOnItsPicture) {
    Camera({0, 0, -10});
    SpriteRenderer* square = WorldSprite("board/square", {0, 0, 0}, {1, 1}, 0);
    // The label shares its object with the sprite, so both have the same place and depth; the text
    // still has to come out on top.
    auto* label = square->gameObject->AddComponent<TextMesh>();
    label->text = "42";
    WorldSprite("under", {0, 0, 0}, {1, 1}, 0);
    Frame();
    EXPECT_LT(IndexOf("board/square"), IndexOf("42"));
    const auto* item = renderer.FindItem("42");
    ASSERT_NE(item, nullptr);
    Vec2 c = Centre(item->bounds);
    EXPECT_NEAR(c.x, 540, 4);
    EXPECT_NEAR(c.y, 960, 6);
}

TEST_F(SceneRendererTest, ABackdropLiesBeneathEverything) {
    renderer.backdrop = "scene/backdrop";
    Camera({0, 0, -10});
    WorldSprite("world", {0, 0, 0}, {1, 1});
    Frame();
    ASSERT_EQ(IndexOf("scene/backdrop"), 0);
    // The backdrop is stretched to the full target width, again with a pixel of border on each
    // side.
    EXPECT_EQ(renderer.Items()[0].bounds.w, 1080 + 2);
}

TEST_F(SceneRendererTest, ATintThatStaysPutIsDrawnIntoItsPictureAndAChangingOneIsNot) {
    Image* img = Picture(Canvas(), "ui/panel", {0, 0}, {400, 300});
    img->color = Color(1, 0.5f, 0.25f, 1);
    // Twenty unchanged frames give the renderer time to treat the colour as settled.
    for (int i = 0; i < 20; ++i) Frame();
    const auto* item = renderer.FindItem("ui/panel");
    ASSERT_NE(item, nullptr);
    // The colour is now part of the image, so the command must carry plain white or the tint would
    // be applied twice.
    EXPECT_EQ(item->command.tint, Color::White());
    EXPECT_NEAR(target.Info(item->command.image)->tint.g, 0.5f, 0.01f);
    // A fade in progress is applied while compositing: no picture per frame.
    int made = target.CreatedImages();
    for (int i = 0; i < 10; ++i) {
        img->color.a = 1 - 0.05f * i;
        Frame();
    }
    EXPECT_EQ(target.CreatedImages(), made);
    // The last step has i = 9, which leaves an alpha of 1 - 0.45 = 0.55, carried by the command
    // alone.
    EXPECT_NEAR(renderer.FindItem("ui/panel")->command.tint.a, 0.55f, 1e-4);
}

TEST_F(SceneRendererTest, ATurnedPieceAtRestIsDrawnAlreadyTurnedAndASwingingOneIsTurnedWhenPlaced) {
    Image* img = Picture(Canvas(), "piece", {0, 0}, {300, 60});
    img->transform->localRotation = 30;
    for (int i = 0; i < 20; ++i) Frame();
    const auto* item = renderer.FindItem("piece");
    ASSERT_NE(item, nullptr);
    // With the turn already in the image, the placement is a plain shift: no rotation term and a
    // scale of 1.
    EXPECT_FLOAT_EQ(item->command.transform.b, 0);
    EXPECT_FLOAT_EQ(item->command.transform.a, 1);
    // Its upright image holds the whole turned piece: about 300 cos 30 + 60 sin 30 wide.
    EXPECT_NEAR(item->bounds.w, 300 * 0.866f + 60 * 0.5f, 8);
    int made = target.CreatedImages();
    // The angle changes from frame to frame, up to 39 degrees. The turn therefore moves back into
    // the transform, and no image is made per angle.
    for (int i = 0; i < 10; ++i) {
        img->transform->localRotation = 30 + i;
        Frame();
    }
    EXPECT_EQ(target.CreatedImages(), made);
    EXPECT_NE(renderer.FindItem("piece")->command.transform.b, 0);
}

TEST_F(SceneRendererTest, WhatOpaquePicturesHideIsNotDrawn) {
    // Only opaque pictures can hide others, so the target is told to report its images as opaque
    // before anything is drawn.
    target.SetAllOpaque(true);
    GameObject* canvas = Canvas();
    Picture(canvas, "below", {0, 0}, {1080, 1920});
    // Each of these covers one half of the screen. Neither hides the lower picture alone, so the
    // renderer has to take their cover together.
    Picture(canvas, "left", {-270, 0}, {540, 1920});
    Picture(canvas, "right", {270, 0}, {540, 1920});
    Frame();
    std::vector<render::ImageId> drawn;
    for (const auto& d : target.Draws()) drawn.push_back(d.command.image);
    auto image = [&](const char* n) { return renderer.FindItem(n)->command.image; };
    // The hidden picture still has an item, so its absence is checked in the draws that reached
    // the target.
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), image("below")), 0);
    EXPECT_GE(std::count(drawn.begin(), drawn.end(), image("left")), 1);
    EXPECT_GE(std::count(drawn.begin(), drawn.end(), image("right")), 1);
}

TEST_F(SceneRendererTest, APictureThatDriftsOrPulsesByLessThanAPixelLeavesTheFrameAlone) {
    GameObject* canvas = Canvas();
    Image* token = Picture(canvas, "token/red", {0, 0}, {80, 80});
    Frame();
    Frame();
    // A pulse that grows it by half a pixel and a drift of a third of a
    // pixel: the picture lands on the same pixels, so nothing is composited.
    token->transform->localScale = {1.006f, 1.006f, 1};
    Frame();
    EXPECT_EQ(renderer.LastStats().damagedPixels, 0);
    token->transform->localScale = {1, 1, 1};
    token->transform->SetAnchoredPosition({0.3f, 0});
    Frame();
    EXPECT_EQ(renderer.LastStats().damagedPixels, 0);
    // A whole pixel further it is drawn again, with its edges on whole pixels.
    token->transform->SetAnchoredPosition({1.7f, 0});
    Frame();
    EXPECT_GT(renderer.LastStats().damagedPixels, 0);
    const auto* item = renderer.FindItem("token/red");
    ASSERT_NE(item, nullptr);
    const auto& m = item->command.transform;
    ASSERT_NE(target.Info(item->command.image), nullptr);
    // The left edge is tx, and the right edge lies the scaled image width further on. Both must
    // fall on whole pixels, or the picture would be blurred at its edges.
    float right = m.tx + m.a * static_cast<float>(target.Info(item->command.image)->width);
    EXPECT_FLOAT_EQ(m.tx, std::round(m.tx));
    EXPECT_NEAR(right, std::round(right), 1e-3);
}

TEST_F(SceneRendererTest, ASlowlyScrollingTextureRedrawsOnlyWhenItHasMovedAPixel) {
    Camera({0, 0, -10});
    GameObject* o = e.CreateObject("Tiles");
    auto* r = o->AddComponent<Renderer>();
    r->texture = "menu/tiles";
    r->size = {10.8f, 19.2f};  // the whole screen: 1080 pixels across
    Frame();
    // A second frame lets the first full redraw pass before redraws are counted.
    Frame();
    int redrawn = 0;
    // A pixel every four frames.
    for (int i = 1; i <= 40; ++i) {
        // One pixel is 1/1080 of the texture, so forty steps of a quarter pixel move it ten
        // pixels. The limits below allow one redraw either way for where the rounding falls.
        r->mainTextureOffset = {i / (4 * 1080.0f), 0};
        Frame();
        if (renderer.LastStats().damagedPixels > 0) ++redrawn;
    }
    EXPECT_GE(redrawn, 9);
    EXPECT_LE(redrawn, 11);
}

TEST_F(SceneRendererTest, APlacementIsMarkedMovingOnlyWhileItChanges) {
    Image* token = Picture(Canvas(), "token/red", {0, 0}, {80, 80});
    Frame();
    // The flag may stay set for some frames after a picture first appears, so it is read only
    // after a quiet spell.
    for (int i = 0; i < 20; ++i) Frame();
    ASSERT_NE(renderer.FindItem("token/red"), nullptr);
    EXPECT_FALSE(renderer.FindItem("token/red")->command.moving);
    token->transform->SetAnchoredPosition({30, 0});
    Frame();
    EXPECT_TRUE(renderer.FindItem("token/red")->command.moving);
    // Once the new place has been held for a while, the flag must clear again.
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_FALSE(renderer.FindItem("token/red")->command.moving);
}

TEST_F(SceneRendererTest, TheFrameSaysWhetherAFocusedTextFieldIsOnScreen) {
    GameObject* canvas = Canvas();
    GameObject* o = e.CreateObject("Field", canvas);
    o->transform.size = {600, 100};
    auto* field = o->AddComponent<InputField>();
    Frame();
    EXPECT_FALSE(renderer.TextFieldFocused());
    field->SetFocused(true);
    Frame();
    EXPECT_TRUE(renderer.TextFieldFocused());
    // The field is not unfocused here; hiding its object is enough for the renderer to stop
    // reporting it.
    o->SetActive(false);
    Frame();
    EXPECT_FALSE(renderer.TextFieldFocused());
}

TEST_F(SceneRendererTest, APictureRenamedInPlaceShowsItsNewArt) {
    // The die's face changes its name from one frame to the next in the same
    // string; the new face must be drawn, never the image of the old one.
    Image* face = Picture(Canvas(), "dice/face1", {0, 0}, {200, 200});
    for (int i = 0; i < 20; ++i) Frame();
    const auto* before = renderer.FindItem("dice/face1");
    ASSERT_NE(before, nullptr);
    render::ImageId first = before->command.image;
    // Index 9 is the digit at the end of "dice/face1". Writing it in place keeps the string's
    // length and storage the same, so the change shows only in the characters themselves.
    face->sprite[9] = '2';
    Frame();
    const auto* after = renderer.FindItem("dice/face2");
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after->command.image, first);
    EXPECT_EQ(art.draws["dice/face2"], 1);
    face->sprite[9] = '1';
    Frame();
    ASSERT_NE(renderer.FindItem("dice/face1"), nullptr);
    // Going back to the first name finds the image made for it earlier, so a changing face does
    // not lose the pictures already drawn.
    EXPECT_EQ(renderer.FindItem("dice/face1")->command.image, first);
}
