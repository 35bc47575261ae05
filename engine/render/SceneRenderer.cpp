#include "engine/render/SceneRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Camera.h"
#include "engine/Canvas.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/Renderer.h"
#include "engine/Selectable.h"
#include "engine/SkeletonAnimation.h"
#include "engine/SpriteRenderer.h"
#include "engine/Text.h"
#include "engine/TextMesh.h"
#include "engine/Utf8.h"
#include "engine/render/ArtSource.h"
#include "engine/render/BuiltInArt.h"
#include "engine/render/FramedCanvas.h"
#include "engine/render/TextLayout.h"
#include "engine/render/VectorCanvas.h"

namespace engine::render {

namespace {

constexpr int MaxImageSide = 4096;
// Pictures not drawn for half a minute (at 60 frames a second) are released,
// labels after five seconds, and at most this many pixels stay cached.
constexpr uint64_t PictureIdleFrames = 1800;
constexpr uint64_t LabelIdleFrames = 300;
constexpr uint64_t MaxCachedPixels = 48ull * 1024 * 1024;

// How non-interactable controls look: greyed and half see-through.
constexpr float DimColour = 0.72f;
constexpr float DimAlpha = 0.55f;

uint64_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

uint64_t HashCommand(const DrawCommand& c) {
    uint64_t h = DamageTracker::Mix(0x51ED2700u, c.image);
    const float fields[] = {c.transform.a, c.transform.b, c.transform.c, c.transform.d, c.transform.tx,
                            c.transform.ty, c.region.u0, c.region.v0, c.region.u1, c.region.v1,
                            c.tint.r, c.tint.g, c.tint.b, c.tint.a, c.radialFill};
    for (float f : fields) h = DamageTracker::Mix(h, Bits(f));
    return h;
}

PixelRect BoundsOf(const DrawCommand& c, int width, int height) {
    float xs[4] = {c.region.u0 * width, c.region.u1 * width, c.region.u1 * width, c.region.u0 * width};
    float ys[4] = {c.region.v0 * height, c.region.v0 * height, c.region.v1 * height, c.region.v1 * height};
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (int i = 0; i < 4; ++i) {
        Vec2 p = c.transform.Apply({xs[i], ys[i]});
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // One pixel of margin for smoothing at the edges.
    int x0 = static_cast<int>(std::floor(minX)) - 1, y0 = static_cast<int>(std::floor(minY)) - 1;
    int x1 = static_cast<int>(std::ceil(maxX)) + 1, y1 = static_cast<int>(std::ceil(maxY)) + 1;
    return {x0, y0, x1 - x0, y1 - y0};
}

float AxisScale(float a, float b) { return std::sqrt(a * a + b * b); }

// An upright placement moved and stretched so the drawn part's edges land on
// whole pixels, where the compositors put them anyway: a picture that drifts
// or pulses by less than a pixel leaves the frame as it was, and nothing is
// composited again for it.
Affine OnWholePixels(const Affine& m, const ImageRegion& r, int width, int height) {
    if (std::fabs(m.b) > 1e-5f || std::fabs(m.c) > 1e-5f || m.a <= 0 || m.d <= 0) return m;
    Affine out = m;
    auto snap = [](float scale, float shift, float from, float to, float& outScale, float& outShift) {
        if (std::fabs(scale - 1) < 1e-4f) {
            // A same-size copy keeps its scale of exactly one.
            outScale = 1;
            outShift = std::round(shift + from) - from;
            return;
        }
        float e0 = std::round(shift + scale * from), e1 = std::round(shift + scale * to);
        if (e1 <= e0 || to <= from) return;  // under a pixel: left as it is
        outScale = (e1 - e0) / (to - from);
        outShift = e0 - outScale * from;
    };
    snap(m.a, m.tx, r.u0 * width, r.u1 * width, out.a, out.tx);
    snap(m.d, m.ty, r.v0 * height, r.v1 * height, out.d, out.ty);
    return out;
}

// The pixels an upright, untinted, whole draw of an opaque image paints
// completely; empty for anything else.
PixelRect CoverOf(const DrawCommand& c, const CachedImage& image) {
    const Affine& m = c.transform;
    if (c.tint.a < 1 || c.radialFill < 1 || std::fabs(m.b) > 1e-5f || std::fabs(m.c) > 1e-5f || m.a <= 0 || m.d <= 0)
        return {};
    if (!image.opaque) return {};
    float x0 = m.tx + m.a * c.region.u0 * image.width, x1 = m.tx + m.a * c.region.u1 * image.width;
    float y0 = m.ty + m.d * c.region.v0 * image.height, y1 = m.ty + m.d * c.region.v1 * image.height;
    // A same-size copy lands on whole pixels; a scaled one may smooth its
    // edges, so it counts a pixel inward.
    bool copy = std::fabs(m.a - 1) < 1e-4f && std::fabs(m.d - 1) < 1e-4f;
    int inset = copy ? 0 : 1;
    if (copy) {
        x0 = std::round(x0);
        x1 = std::round(x1);
        y0 = std::round(y0);
        y1 = std::round(y1);
    }
    int l = static_cast<int>(std::ceil(x0)) + inset, t = static_cast<int>(std::ceil(y0)) + inset;
    int r = static_cast<int>(std::floor(x1)) - inset, b = static_cast<int>(std::floor(y1)) - inset;
    return r > l && b > t ? PixelRect{l, t, r - l, b - t} : PixelRect{};
}

int PixelSize(float v) { return std::clamp(static_cast<int>(std::lround(v)), 1, MaxImageSide); }

// Maps an image of width x height pixels (y down) onto a local rectangle (y up).
Affine ImageToLocal(float left, float bottom, float w, float h, int width, int height) {
    Affine l;
    l.a = w / width;
    l.b = 0;
    l.c = 0;
    l.d = -h / height;
    l.tx = left;
    l.ty = bottom + h;
    return l;
}

Color Multiply(Color c, float alpha, bool dimmed) {
    if (dimmed) {
        c.r *= DimColour;
        c.g *= DimColour;
        c.b *= DimColour;
        alpha *= DimAlpha;
    }
    c.a *= alpha;
    return c;
}

float Luminance(Color c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

// Frames a placement or tint must stay the same before it is drawn into a
// picture of its own: a fifth of a second, so a fade or a swing in progress
// makes no images, and whatever comes to rest soon composites at full speed.
constexpr uint64_t SettleFrames = 12;

int Byte(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }
// Pictographs a colour font draws in colours of its own.
bool HasColourGlyphs(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        char32_t c = utf8::Next(text, i);
        if ((c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2B05 && c <= 0x2B55) ||
            (c >= 0x231A && c <= 0x23FF) || c == 0xFE0F)
            return true;
    }
    return false;
}

Color Quantized(Color c) { return {Byte(c.r) / 255.0f, Byte(c.g) / 255.0f, Byte(c.b) / 255.0f, Byte(c.a) / 255.0f}; }
bool IsWhite(Color c) { return Byte(c.r) == 255 && Byte(c.g) == 255 && Byte(c.b) == 255 && Byte(c.a) == 255; }

// Image-cache keys: a kind ("s:" sprite, "r:" turned piece, "t:" text),
// then what changes the pixels, with sizes and tints written one way for
// every kind.
void AppendSize(std::string& key, int width, int height) {
    key.append(std::to_string(width));
    key.push_back('x');
    key.append(std::to_string(height));
}

// A picture's key: its kind, name and pixel size.
void StartPictureKey(std::string& key, const char* kind, std::string_view name, int width, int height) {
    key.assign(kind);
    key.append(name);
    key.push_back(':');
    AppendSize(key, width, height);
}

void AppendTint(std::string& key, Color tint) {
    if (IsWhite(tint)) return;
    static const char* digits = "0123456789abcdef";
    key.push_back('#');
    for (float v : {tint.r, tint.g, tint.b, tint.a}) {
        int b = Byte(v);
        key.push_back(digits[b >> 4]);
        key.push_back(digits[b & 15]);
    }
}

}  // namespace

float SceneRenderer::QuantizeScale(float scale) {
    scale = std::fabs(scale);
    if (scale <= 0) return 0;
    // Within a few percent of the rest size the picture is drawn at rest
    // size. Larger, in steps of a quarter octave up to four times; smaller,
    // at the next half-octave step above, so the picture is only ever
    // shrunk a little when placed (a pop-in from nothing draws five sizes).
    if (scale > 0.9f && scale < 1.12f) return 1;
    if (scale > 1) return std::min(4.0f, std::exp2(std::round(std::log2(scale) * 4) / 4));
    return std::clamp(std::exp2(std::ceil(std::log2(scale) * 2) / 2), 0.25f, 1.0f);
}

SceneRenderer::SceneRenderer(Compositor& c, const ArtSource* a) : compositor(c), art(a), cache(c) {
    viewport = Viewport::Fit(c.TargetWidth(), c.TargetHeight());
    damage.Resize(c.TargetWidth(), c.TargetHeight());
}

void SceneRenderer::SetViewport(const Viewport& v) {
    viewport = v;
    if (damage.Width() != compositor.TargetWidth() || damage.Height() != compositor.TargetHeight())
        damage.Resize(compositor.TargetWidth(), compositor.TargetHeight());
    forceAll = true;
}

const std::vector<PixelRect>& SceneRenderer::Render(const Engine& engine) {
    Build(engine);
    return Composite();
}

void SceneRenderer::FitScreen(Engine& engine) {
    if (damage.Width() != compositor.TargetWidth() || damage.Height() != compositor.TargetHeight()) {
        damage.Resize(compositor.TargetWidth(), compositor.TargetHeight());
        viewport = Viewport::Fit(compositor.TargetWidth(), compositor.TargetHeight());
        forceAll = true;
    }
    float unit = viewport.scale > 0 ? 1 / viewport.scale : 1;
    engine.SetScreen(viewport.LogicalSize(), {safeArea.left * unit, safeArea.right * unit, safeArea.top * unit,
                                              safeArea.bottom * unit});
    engine.LayoutScreen();
}

const std::vector<PixelRect>& SceneRenderer::Render(Engine& engine) {
    FitScreen(engine);
    Build(engine);
    return Composite();
}

void SceneRenderer::Build(const Engine& engine) {
    ++frame;
    cache.ResetMadeCount();
    items.clear();
    focusedField = false;
    realTime = engine.GetTime().unscaledTime;
    if (damage.Width() != compositor.TargetWidth() || damage.Height() != compositor.TargetHeight()) {
        damage.Resize(compositor.TargetWidth(), compositor.TargetHeight());
        viewport = Viewport::Fit(compositor.TargetWidth(), compositor.TargetHeight());
    }
    GameObject* cameraObject = engine.FindWithTag("MainCamera");
    const Camera* camera = cameraObject ? cameraObject->GetComponent<Camera>() : nullptr;
    const std::string& under = camera && !camera->backdrop.empty() ? camera->backdrop : backdrop;
    if (!under.empty()) {
        LocalRect screen{-viewport.logicalWidth / 2, -viewport.logicalHeight / 2, viewport.logicalWidth,
                         viewport.logicalHeight};
        EmitSprite(under, screen, viewport.LogicalToPixel(), viewport.scale, Color::White(), nullptr,
                   ItemKind::Image);
    }
    BuildWorld(engine);
    BuildUi(engine);
    if (frame % 30 == 0) cache.Trim(frame, MaxCachedPixels);
    if (frame % 300 == 0)
        for (auto it = placements.begin(); it != placements.end();)
            it = it->second.lastSeen + 300 < frame ? placements.erase(it) : std::next(it);
}

const std::vector<PixelRect>& SceneRenderer::Composite() {
    uint64_t seed = DamageTracker::Mix(Bits(background.r) << 32 | Bits(background.g),
                                       Bits(background.b) << 32 | Bits(background.a));
    damage.BeginFrame(seed);
    for (const Item& item : items) damage.Add(item.bounds, HashCommand(item.command));
    const std::vector<PixelRect>& rects = damage.EndFrame(forceAll);
    forceAll = false;

    stats.items = static_cast<int>(items.size());
    stats.imagesMade = cache.MadeCount();
    stats.damagedRects = static_cast<int>(rects.size());
    stats.damagedPixels = 0;
    for (const PixelRect& r : rects) {
        stats.damagedPixels += static_cast<int64_t>(r.w) * r.h;
        compositor.SetClip(r);
        // Whatever lies under the last opaque draw that covers the whole
        // rectangle is hidden: start there (a full-screen background hides
        // the backdrop, a panel the board).
        size_t first = FirstVisible(r);
        if (first == 0 && (items.empty() || !Covered(items.front(), r))) compositor.Clear(background);
        for (size_t i = first; i < items.size(); ++i)
            if (items[i].bounds.Intersects(r)) compositor.Draw(items[i].command);
    }
    compositor.SetClip({});
    if (!rects.empty()) compositor.Flush();
    return rects;
}

bool SceneRenderer::Covered(const Item& item, const PixelRect& r) {
    const PixelRect& c = item.covers;
    return !c.Empty() && c.x <= r.x && c.y <= r.y && c.Right() >= r.Right() && c.Bottom() >= r.Bottom();
}

size_t SceneRenderer::FirstVisible(const PixelRect& r) const {
    // Whatever lies under opaque draws that together cover the whole
    // rectangle is hidden: start at the lowest of them. One draw may cover
    // it (a panel over the board), or two side by side (the two halves of a
    // scrolling background).
    const PixelRect* other = nullptr;
    size_t otherIndex = 0;
    for (size_t i = items.size(); i-- > 0;) {
        const PixelRect& c = items[i].covers;
        if (c.Empty() || !c.Intersects(r)) continue;
        if (Covered(items[i], r)) return i;
        if (other) {
            // The union of two upright rectangles covers r when, clipped to
            // r, they span it together in one direction and each spans it
            // wholly in the other.
            PixelRect a = c.Intersection(r), b = other->Intersection(r);
            bool rows = a.y == r.y && b.y == r.y && a.h == r.h && b.h == r.h &&
                        std::min(a.x, b.x) == r.x && std::max(a.Right(), b.Right()) == r.Right() &&
                        (a.Right() >= b.x && b.Right() >= a.x);
            bool cols = a.x == r.x && b.x == r.x && a.w == r.w && b.w == r.w &&
                        std::min(a.y, b.y) == r.y && std::max(a.Bottom(), b.Bottom()) == r.Bottom() &&
                        (a.Bottom() >= b.y && b.Bottom() >= a.y);
            if (rows || cols) return std::min(i, otherIndex);
        } else {
            other = &c;
            otherIndex = i;
        }
    }
    return 0;
}

const SceneRenderer::Item* SceneRenderer::FindItem(std::string_view name) const {
    for (const Item& item : items)
        if (item.name == name) return &item;
    return nullptr;
}

std::vector<const SceneRenderer::Item*> SceneRenderer::FindItems(std::string_view name) const {
    std::vector<const Item*> out;
    for (const Item& item : items)
        if (item.name == name) out.push_back(&item);
    return out;
}

// --- placing images ---------------------------------------------------------

SceneRenderer::Settled SceneRenderer::Track(const GameObject* object, std::string_view name, const Affine& m,
                                            Color tint) {
    Placement& p = placements[PlacementKey{object, name.data()}];
    tracked = &p;
    bool fresh = p.lastSeen == 0;
    if (fresh || p.lastSeen + 1 < frame) {
        // First seen (or seen again after a break): counts as just changed.
        p.placeChanged = p.tintChanged = frame;
    } else {
        if (std::memcmp(&p.m, &m, sizeof m) != 0) p.placeChanged = frame;
        if (!(p.tint == tint)) p.tintChanged = frame;
    }
    p.m = m;
    p.tint = tint;
    p.lastSeen = frame;
    return {frame >= p.placeChanged + SettleFrames, frame >= p.tintChanged + SettleFrames};
}

const CachedImage& SceneRenderer::Lookup(bool tracking, const ImageCache::Maker& make) {
    // Most placements ask for the image they asked for last frame: the key
    // is compared with theirs instead of looked up in the whole cache.
    Placement* p = tracking ? tracked : nullptr;
    if (p && p->image && p->generation == cache.Generation() && p->key == keyScratch) {
        cache.Touch(*p->image, frame);
        return *p->image;
    }
    const CachedImage& image = cache.Get(keyScratch, frame, make);
    if (p) {
        p->key = keyScratch;
        p->image = &image;
        p->generation = cache.Generation();
    }
    return image;
}

void SceneRenderer::Push(const CachedImage& image, const Affine& transform, ImageRegion region, Color tint,
                         float radialFill, const GameObject* object, std::string_view name, ItemKind kind,
                         bool moving) {
    if (!image.id || tint.a <= 0.002f) return;
    Item item;
    item.command.moving = moving;
    item.command.image = image.id;
    item.command.transform = OnWholePixels(transform, region, image.width, image.height);
    item.command.region = region;
    item.command.tint = tint;
    item.command.radialFill = radialFill;
    item.bounds = BoundsOf(item.command, image.width, image.height);
    if (!item.bounds.Intersects({0, 0, compositor.TargetWidth(), compositor.TargetHeight()})) return;
    item.covers = CoverOf(item.command, image);
    item.object = object;
    item.name = name;
    item.kind = kind;
    items.push_back(item);
}

const CachedImage& SceneRenderer::BuiltIn(const std::string& key, int width, int height, int which, Color tint) {
    return cache.Get(key, frame, [&]() {
        CachedImage image;
        image.width = width;
        image.height = height;
        image.id = compositor.CreateImage(
            width, height, [&](VectorCanvas& canvas) { DrawBuiltIn(static_cast<BuiltInArt>(which), canvas); }, tint);
        return image;
    });
}

const CachedImage* SceneRenderer::EmitSprite(std::string_view name, const LocalRect& rect, const Affine& m,
                                             float unitPixels, Color tint, const GameObject* object, ItemKind kind,
                                             ImageRegion region, float radialFill, bool bake) {
    if (rect.width <= 0 || rect.height <= 0 || unitPixels <= 0) return nullptr;
    if (region.u1 <= region.u0 || region.v1 <= region.v0 || radialFill <= 0) return nullptr;
    float qx = QuantizeScale(AxisScale(m.a, m.b) / unitPixels);
    float qy = QuantizeScale(AxisScale(m.c, m.d) / unitPixels);
    if (qx <= 0 || qy <= 0) return nullptr;
    int width = PixelSize(rect.width * unitPixels * qx);
    int height = PixelSize(rect.height * unitPixels * qy);

    // A tint or a turn that has come to rest is drawn into the picture itself.
    Settled settled = bake ? Track(object, name, m, tint) : Settled{false, false};
    Color baked = settled.tint ? Quantized(tint) : Color::White();
    Color runtime = settled.tint ? Color::White() : tint;

    // Upright means the picture's own axes stay the target's (y down both).
    bool upright = std::fabs(m.b) < 1e-5f && std::fabs(m.c) < 1e-5f && m.a > 0 && m.d < 0;
    if (!upright && settled.place && !name.empty() && region.Whole() && radialFill >= 1)
        if (const CachedImage* turned = EmitTurned(name, rect, m, width, height, baked, runtime, object, kind))
            return turned;

    const CachedImage* image;
    if (name.empty()) {
        // No picture: a plain rectangle of the tint, as a panel or an overlay wants.
        if (settled.tint) {
            keyScratch.assign("builtin:white");
            AppendTint(keyScratch, baked);
            image = &BuiltIn(keyScratch, 8, 8, static_cast<int>(BuiltInArt::White), baked);
        } else {
            image = &BuiltIn("builtin:white", 8, 8, static_cast<int>(BuiltInArt::White));
        }
    } else {
        StartPictureKey(keyScratch, "s:", name, width, height);
        AppendTint(keyScratch, baked);
        image = &Lookup(bake, [&]() {
            CachedImage made;
            made.width = width;
            made.height = height;
            made.maxIdleFrames = PictureIdleFrames;
            made.id = compositor.CreateImage(
                width, height,
                [&](VectorCanvas& canvas) {
                    if (!art || !art->Draw(name, canvas)) DrawPlaceholder(canvas, name);
                },
                baked);
            return made;
        });
    }
    Affine l = ImageToLocal(rect.left, rect.bottom, rect.width, rect.height, image->width, image->height);
    Push(*image, m * l, region, runtime, radialFill, object, name, kind, bake && !settled.place);
    return image;
}

const CachedImage* SceneRenderer::EmitTurned(std::string_view name, const LocalRect& rect, const Affine& m, int width,
                                             int height, Color baked, Color runtime, const GameObject* object,
                                             ItemKind kind) {
    // The art's own box mapped all the way to target pixels; its upright
    // bounding box becomes the image, drawn once per placement and then
    // copied without any turning (a rotated copy would turn the whole
    // picture again for every small damaged rectangle it touches).
    Affine full = m * ImageToLocal(rect.left, rect.bottom, rect.width, rect.height, width, height);
    const Vec2 corners[4] = {full.Apply({0, 0}), full.Apply({static_cast<float>(width), 0}),
                             full.Apply({static_cast<float>(width), static_cast<float>(height)}),
                             full.Apply({0, static_cast<float>(height)})};
    float minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    for (const Vec2& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    int bx = static_cast<int>(std::floor(minX)) - 2, by = static_cast<int>(std::floor(minY)) - 2;
    int bw = static_cast<int>(std::ceil(maxX)) + 2 - bx, bh = static_cast<int>(std::ceil(maxY)) + 2 - by;
    if (bw < 1 || bh < 1 || bw > MaxImageSide || bh > MaxImageSide) return nullptr;
    float fx = full.tx - static_cast<float>(bx), fy = full.ty - static_cast<float>(by);

    StartPictureKey(keyScratch, "r:", name, width, height);
    for (float f : {full.a, full.b, full.c, full.d}) {
        keyScratch.push_back(':');
        keyScratch.append(std::to_string(Bits(f)));
    }
    // Where the piece sits within its pixel, to a quarter pixel.
    keyScratch.push_back(':');
    keyScratch.append(std::to_string(std::lround((fx - std::floor(fx)) * 4)));
    keyScratch.push_back(',');
    keyScratch.append(std::to_string(std::lround((fy - std::floor(fy)) * 4)));
    AppendTint(keyScratch, baked);
    const CachedImage& image = Lookup(true, [&]() {
        CachedImage made;
        made.width = bw;
        made.height = bh;
        // A piece in motion makes a new image every frame; those go soon.
        made.maxIdleFrames = LabelIdleFrames;
        made.id = compositor.CreateImage(
            bw, bh,
            [&](VectorCanvas& canvas) {
                FramedCanvas framed(canvas, width, height, full.a, full.b, full.c, full.d, fx, fy);
                if (!art || !art->Draw(name, framed)) DrawPlaceholder(framed, name);
            },
            baked);
        return made;
    });
    Affine at;
    at.tx = static_cast<float>(bx);
    at.ty = static_cast<float>(by);
    Push(image, at, {}, runtime, 1, object, name, kind);
    return &image;
}

float SceneRenderer::EmitText(std::string_view text, float fontSize, bool bold, int align, const LocalRect& rect,
                              const Affine& m, float unitPixels, Color color, const GameObject* object,
                              ItemKind kind, float oneLineMinScale) {
    if (text.empty() || fontSize <= 0 || unitPixels <= 0) return 0;
    float qx = QuantizeScale(AxisScale(m.a, m.b) / unitPixels);
    float qy = QuantizeScale(AxisScale(m.c, m.d) / unitPixels);
    if (qx <= 0 || qy <= 0) return 0;
    float pxPerUnitX = unitPixels * qx, pxPerUnitY = unitPixels * qy;
    float fontPx = std::round(fontSize * pxPerUnitY * 2) / 2;
    if (fontPx < 1) return 0;
    bool fitted = rect.width > 0 && rect.height > 0;
    int boxW = fitted ? PixelSize(rect.width * pxPerUnitX) : 0;
    int boxH = fitted ? PixelSize(rect.height * pxPerUnitY) : 0;
    // Light letters get a soft dark rim so they read on any art; dark ones
    // sit on light panels and need none.
    bool rim = Luminance(color) > 0.6f;
    float rimWidth = rim ? std::max(2.0f, fontPx * 0.12f) : 0;

    Settled settled = Track(object, text, m, color);
    // Emoji keep their own colours: such a label is drawn in its colour and
    // never tinted (a tint would darken the emoji with the letters).
    const bool colourGlyphs = HasColourGlyphs(text);
    Color baked = settled.tint ? Quantized(color) : Color::White();
    Color runtime = settled.tint ? Color::White() : color;
    if (colourGlyphs) {
        baked = Quantized(Color(color.r, color.g, color.b, 1));
        runtime = Color(1, 1, 1, color.a);
    }
    const bool oneLine = oneLineMinScale > 0;

    keyScratch.assign("t:");
    keyScratch.append(std::to_string(static_cast<int>(fontPx * 2)));
    keyScratch.push_back(bold ? 'b' : 'r');
    keyScratch.push_back(static_cast<char>('0' + align));
    keyScratch.push_back(rim ? 'o' : '-');
    if (oneLine) {
        keyScratch.push_back('1');
        keyScratch.append(std::to_string(static_cast<int>(oneLineMinScale * 100)));
    }
    if (colourGlyphs) keyScratch.push_back('c');
    AppendSize(keyScratch, boxW, boxH);
    AppendTint(keyScratch, baked);
    keyScratch.push_back(':');
    keyScratch.append(text);

    const CachedImage& image = Lookup(true, [&]() {
        VectorCanvas& measure = compositor.MeasuringCanvas();
        Font font{fontPx, bold};
        TextLayout layout =
            oneLine ? TextLayout::MakeOneLine(measure, text, font, static_cast<float>(boxW), oneLineMinScale)
                    : TextLayout::Make(measure, text, font, static_cast<float>(boxW), static_cast<float>(boxH));
        float bw = fitted ? static_cast<float>(boxW) : layout.width;
        float bh = fitted ? static_cast<float>(boxH) : layout.height;
        auto la = static_cast<TextLayout::Align>(align);
        // The image covers the letters only, not the whole box.
        float pad = rimWidth + 3;
        float x0 = 1e30f, x1 = -1e30f;
        for (const auto& line : layout.lines) {
            float lx = 0;
            if (la == TextLayout::Align::Center) lx = (bw - line.width) / 2;
            if (la == TextLayout::Align::Right) lx = bw - line.width;
            x0 = std::min(x0, lx);
            x1 = std::max(x1, lx + line.width);
        }
        if (x1 < x0) x0 = x1 = 0;
        float y0 = (bh - layout.height) / 2;
        CachedImage made;
        made.originX = std::floor(x0 - pad);
        made.originY = std::floor(y0 - pad);
        made.width = PixelSize(std::ceil(x1 + pad) - made.originX);
        made.height = PixelSize(std::ceil(y0 + layout.height + pad) - made.originY);
        made.contentWidth = layout.width;
        made.fontPixels = layout.font.size;
        made.maxIdleFrames = LabelIdleFrames;
        if (!fitted) {
            // Without a box the label is centred on its position; the image's
            // own origin says where its letters' box begins.
            made.originX -= bw / 2;
            made.originY -= bh / 2;
        }
        float shiftX = fitted ? made.originX : made.originX + bw / 2;
        float shiftY = fitted ? made.originY : made.originY + bh / 2;
        made.id = compositor.CreateImage(
            made.width, made.height,
            [&](VectorCanvas& canvas) {
                canvas.Translate(-shiftX, -shiftY);
                Color ink = colourGlyphs ? baked : Color::White();
                layout.Draw(canvas, 0, 0, bw, bh, la, Paint::Solid(ink), rimWidth,
                            Paint::Solid(Color(0.1f, 0.12f, 0.2f, 0.85f)));
            },
            colourGlyphs ? Color::White() : baked);
        return made;
    });

    // Box pixels to local units: the box's top-left is the rectangle's
    // top-left (or, without a box, the label's position).
    Affine l;
    l.a = 1 / pxPerUnitX;
    l.d = -1 / pxPerUnitY;
    if (fitted) {
        l.tx = rect.left + image.originX / pxPerUnitX;
        l.ty = rect.bottom + rect.height - image.originY / pxPerUnitY;
    } else {
        l.tx = image.originX / pxPerUnitX;
        l.ty = -image.originY / pxPerUnitY;
    }
    size_t before = items.size();
    Push(image, m * l, {}, runtime, 1, object, text, kind, !settled.place);
    if (items.size() > before) items.back().fontPixels = image.fontPixels;
    return image.contentWidth / pxPerUnitX;
}

void SceneRenderer::EmitTexture(std::string_view name, const LocalRect& rect, const Affine& m, float unitPixels,
                                Color tint, Vec2 offset, bool wrap, const GameObject* object) {
    // The picture is drawn once; an offset shows it shifted, and with wrap
    // the part pushed off one side comes back on the other, in up to four
    // pieces.
    float fx = offset.x - std::floor(offset.x);
    float fy = offset.y - std::floor(offset.y);
    if (!wrap) {
        fx = std::clamp(offset.x, -1.0f, 1.0f);
        fy = std::clamp(offset.y, -1.0f, 1.0f);
    }
    size_t before = items.size();
    const CachedImage* image = EmitSprite(name, rect, m, unitPixels, tint, object, ItemKind::Texture, {}, 1, false);
    if (!image || items.size() == before) return;
    Item base = items.back();
    items.pop_back();
    const DrawCommand& c = base.command;
    // A shift by the image's whole width moves the picture by one texture.
    float iw = static_cast<float>(image->width), ih = static_cast<float>(image->height);
    // The shift goes by whole pixels of the image: a slow scroll then changes
    // the screen only when it has moved by a pixel, not every frame, and
    // its pieces are cut on pixel edges.
    fx = std::round(fx * iw) / iw;
    fy = std::round(fy * ih) / ih;
    if (wrap) {
        fx -= std::floor(fx);
        fy -= std::floor(fy);
    }
    auto piece = [&](float u0, float u1, float v0, float v1, float du, float dv) {
        if (u1 - u0 <= 0 || v1 - v0 <= 0) return;
        Item it = base;
        Affine shift;
        shift.tx = du * iw;
        shift.ty = dv * ih;
        it.command.transform = c.transform * shift;
        it.command.region = {u0, v0, u1, v1};
        it.bounds = BoundsOf(it.command, static_cast<int>(iw), static_cast<int>(ih));
        it.covers = CoverOf(it.command, *image);
        items.push_back(it);
    };
    if (!wrap) {
        // The picture moves and leaves the uncovered part empty.
        piece(std::max(0.0f, fx), std::min(1.0f, 1 + fx), std::max(0.0f, fy), std::min(1.0f, 1 + fy), -fx, -fy);
        return;
    }
    // Texture coordinates grow to the right and, as on a texture, upwards,
    // which is towards the image's top (smaller v).
    float vy = fy;
    piece(fx, 1, 0, 1 - vy, -fx, vy);
    piece(0, fx, 0, 1 - vy, 1 - fx, vy);
    piece(fx, 1, 1 - vy, 1, -fx, vy - 1);
    piece(0, fx, 1 - vy, 1, 1 - fx, vy - 1);
}

void SceneRenderer::EmitSkeleton(const SkeletonAnimation& ska, const Affine& m, float unitPixels, float alpha,
                                 bool dimmed, const GameObject* object) {
    const SkeletonData* data = ska.Data();
    if (!data) return;
    const auto& pose = ska.WorldBones();
    Affine base = m * Affine::Make({0, 0}, 0, {ska.unitsPerSkeleton, ska.unitsPerSkeleton});
    float pieceUnit = unitPixels * ska.unitsPerSkeleton;
    for (const auto& slot : data->slots) {
        if (slot.attachment.empty() || slot.bone < 0 || static_cast<size_t>(slot.bone) >= pose.size()) continue;
        const auto& p = pose[slot.bone];
        if (p.alpha <= 0.002f) continue;
        Affine bone;
        bone.a = p.a;
        bone.b = p.b;
        bone.c = p.c;
        bone.d = p.d;
        bone.tx = p.tx;
        bone.ty = p.ty;
        Affine piece = base * bone * Affine::Make(slot.offset, slot.rotation, {1, 1});
        LocalRect r{-slot.size.x / 2, -slot.size.y / 2, slot.size.x, slot.size.y};
        EmitSprite(slot.attachment, r, piece, pieceUnit, Multiply(slot.color, alpha * p.alpha, dimmed), object,
                   ItemKind::SkeletonPiece);
    }
}

// --- the world --------------------------------------------------------------

void SceneRenderer::BuildWorld(const Engine& engine) {
    GameObject* cameraObject = engine.FindWithTag("MainCamera");
    const Camera* camera = cameraObject ? cameraObject->GetComponent<Camera>() : nullptr;
    if (!camera) camera = engine.FindObjectOfType<Camera>();
    float ppu = camera ? camera->pixelsPerUnit : 100;
    Vec3 eye = camera ? camera->transform->Position() : Vec3{};

    Affine worldToLogical;
    worldToLogical.a = ppu;
    worldToLogical.d = ppu;
    worldToLogical.tx = -eye.x * ppu;
    worldToLogical.ty = -eye.y * ppu;
    Affine view = viewport.LogicalToPixel() * worldToLogical;
    worldUnitPixels = ppu * viewport.scale;

    world.clear();
    int sequence = 0;
    for (auto& root : engine.Roots()) {
        if (root->IsDestroyRequested() || !root->ActiveSelf() || root->GetComponent<Canvas>()) continue;
        CollectWorld(*root, view, 0, 1, world, sequence);
    }
    // Higher sorting order on top; then nearer the camera (smaller z) on top;
    // then in scene order.
    std::stable_sort(world.begin(), world.end(), [](const WorldEntry& a, const WorldEntry& b) {
        if (a.order != b.order) return a.order < b.order;
        if (a.z != b.z) return a.z > b.z;
        return a.sequence < b.sequence;
    });
    for (const WorldEntry& e : world) EmitWorldEntry(e);
}

void SceneRenderer::CollectWorld(const GameObject& o, const Affine& parent, float parentZ, float alpha,
                                 std::vector<WorldEntry>& out, int& sequence) {
    if (o.IsDestroyRequested() || !o.ActiveSelf()) return;
    float a = alpha * o.alpha;
    if (a <= 0.002f) return;
    Affine m = parent * o.transform.LocalMatrix();
    float z = parentZ + o.transform.localPosition.z;
    // Everything an object draws shares the sorting order of its sprite, so a
    // label on a picture stays on that picture.
    int objectOrder = 0;
    const auto* sprite = o.GetComponent<SpriteRenderer>();
    if (sprite) objectOrder = sprite->sortingOrder;
    for (auto& c : o.Components()) {
        if (!c->IsEnabled()) continue;
        WorldEntry e;
        e.order = objectOrder;
        e.z = z;
        e.object = &o;
        e.component = c.get();
        e.matrix = m;
        e.alpha = a;
        if (auto* sr = dynamic_cast<const SpriteRenderer*>(c.get())) {
            e.order = sr->sortingOrder;
            e.part = 0;
        } else if (dynamic_cast<const Renderer*>(c.get())) {
            e.part = 1;
        } else if (dynamic_cast<const SkeletonAnimation*>(c.get())) {
            e.part = 2;
        } else if (auto* tm = dynamic_cast<const TextMesh*>(c.get())) {
            if (!sprite) e.order = tm->sortingOrder;
            e.part = 3;
        } else {
            continue;
        }
        e.sequence = sequence * 4 + e.part;
        out.push_back(e);
    }
    ++sequence;
    for (auto& child : o.Children()) CollectWorld(*child, m, z, a, out, sequence);
}

void SceneRenderer::EmitWorldEntry(const WorldEntry& e) {
    auto* component = static_cast<const Component*>(e.component);
    switch (e.part) {
        case 0: {
            auto* sr = static_cast<const SpriteRenderer*>(component);
            LocalRect r{-sr->size.x / 2, -sr->size.y / 2, sr->size.x, sr->size.y};
            Color tint = sr->color;
            tint.a *= e.alpha;
            EmitSprite(sr->sprite, r, e.matrix, worldUnitPixels, tint, e.object, ItemKind::Sprite);
            break;
        }
        case 1: {
            auto* rd = static_cast<const Renderer*>(component);
            LocalRect r{-rd->size.x / 2, -rd->size.y / 2, rd->size.x, rd->size.y};
            Color tint = Color::White();
            tint.a = e.alpha;
            EmitTexture(rd->texture, r, e.matrix, worldUnitPixels, tint, rd->mainTextureOffset, rd->wrap, e.object);
            break;
        }
        case 2:
            EmitSkeleton(*static_cast<const SkeletonAnimation*>(component), e.matrix, worldUnitPixels, e.alpha,
                         false, e.object);
            break;
        case 3: {
            auto* tm = static_cast<const TextMesh*>(component);
            Color c = tm->color;
            c.a *= e.alpha;
            EmitText(tm->text, tm->characterSize, true, 1, {0, 0, 0, 0}, e.matrix, worldUnitPixels, c, e.object,
                     ItemKind::TextMesh);
            break;
        }
        default: break;
    }
}

// --- UI layers --------------------------------------------------------------

void SceneRenderer::BuildUi(const Engine& engine) {
    std::vector<std::pair<int, const GameObject*>> layers;
    for (auto& r : engine.Roots()) {
        if (r->IsDestroyRequested() || !r->ActiveSelf()) continue;
        if (const Canvas* c = r->GetComponent<Canvas>()) layers.emplace_back(c->sortingOrder, r.get());
    }
    std::stable_sort(layers.begin(), layers.end(), [](auto& a, auto& b) { return a.first < b.first; });
    Affine view = viewport.LogicalToPixel();
    for (auto& [order, root] : layers) WalkUi(*root, view, 1, false, nullptr);
}

void SceneRenderer::WalkUi(const GameObject& o, const Affine& parent, float alpha, bool dimmed,
                           const InputField* field) {
    if (o.IsDestroyRequested() || !o.ActiveSelf()) return;
    float a = alpha * o.alpha;
    if (a <= 0.002f) return;
    Affine m = parent * o.transform.LocalMatrix();
    const Selectable* selectable = o.GetComponent<Selectable>();
    bool dim = dimmed || (selectable && selectable->IsEnabled() && !selectable->interactable);
    const Transform& t = o.transform;
    LocalRect rect{-t.pivot.x * t.size.x, -t.pivot.y * t.size.y, t.size.x, t.size.y};
    float unit = viewport.scale;

    for (auto& c : o.Components()) {
        if (!c->IsEnabled()) continue;
        if (auto* img = dynamic_cast<const Image*>(c.get())) {
            ImageRegion region;
            float radial = 1;
            if (img->fillMethod == Image::FillMethod::Horizontal) region.u1 = img->FillAmount();
            if (img->fillMethod == Image::FillMethod::Radial) radial = img->FillAmount();
            EmitSprite(img->sprite, rect, m, unit, Multiply(img->color, a, dim), &o, ItemKind::Image, region, radial);
        } else if (auto* txt = dynamic_cast<const Text*>(c.get())) {
            int align = static_cast<int>(txt->alignment);
            float width = EmitText(txt->text, txt->fontSize, txt->bold, align, rect, m, unit,
                                   Multiply(txt->color, a, dim), &o, ItemKind::Text,
                                   txt->singleLine ? std::max(0.05f, txt->minScale) : 0);
            if (field && field->IsFocused()) {
                // The first label inside a focused field carries its caret.
                if (field->GetText().empty()) width = 0;
                float before = field->Caret() >= field->GetText().size()
                                   ? width
                                   : MeasureText(std::string_view(field->GetText()).substr(0, field->Caret()),
                                                 txt->fontSize, txt->bold);
                EmitCaret(rect, align, width, before, txt->fontSize, m, a, dim, &o);
                field = nullptr;
            }
        } else if (auto* rd = dynamic_cast<const Renderer*>(c.get())) {
            LocalRect r{-rd->size.x / 2, -rd->size.y / 2, rd->size.x, rd->size.y};
            EmitTexture(rd->texture, r, m, unit, Multiply(Color::White(), a, dim), rd->mainTextureOffset, rd->wrap, &o);
        } else if (auto* ska = dynamic_cast<const SkeletonAnimation*>(c.get())) {
            EmitSkeleton(*ska, m, unit, a, dim, &o);
        }
    }
    if (auto* own = o.GetComponent<InputField>()) {
        EmitInputField(o, m, a, dim);
        field = own;
    }

    for (auto& child : o.Children()) WalkUi(*child, m, a, dim, field);

    if (focus && selectable == focus && t.size.x > 0 && t.size.y > 0) {
        // A ring a little larger than the control, drawn over it.
        float margin = 14;
        LocalRect ring{rect.left - margin, rect.bottom - margin, rect.width + 2 * margin, rect.height + 2 * margin};
        float qx = QuantizeScale(AxisScale(m.a, m.b) / unit), qy = QuantizeScale(AxisScale(m.c, m.d) / unit);
        if (qx > 0 && qy > 0) {
            int w = PixelSize(ring.width * unit * qx), h = PixelSize(ring.height * unit * qy);
            const CachedImage& img = BuiltIn("builtin:focus:" + std::to_string(w) + "x" + std::to_string(h), w, h,
                                             static_cast<int>(BuiltInArt::FocusRing));
            Affine l = ImageToLocal(ring.left, ring.bottom, ring.width, ring.height, img.width, img.height);
            float pulse = 0.75f + 0.25f * static_cast<float>(std::sin(realTime * 5));
            Push(img, m * l, {}, Color(1, 1, 1, a * pulse), 1, &o, "focus", ItemKind::FocusRing);
        }
    }
}

void SceneRenderer::EmitInputField(const GameObject& o, const Affine& m, float alpha, bool dimmed) {
    auto* field = o.GetComponent<InputField>();
    if (field->IsFocused()) focusedField = true;
    const Transform& t = o.transform;
    if (t.size.x <= 0 || t.size.y <= 0) return;
    // A field whose scene gives it a label of its own shows its text there
    // (and the caret follows that label); otherwise the field's text, or its
    // placeholder, is drawn here.
    if (o.GetComponentInChildren<Text>()) return;
    float pad = field->TextInset();
    LocalRect box{-t.pivot.x * t.size.x + pad, -t.pivot.y * t.size.y, t.size.x - 2 * pad, t.size.y};
    float fontSize = field->TextFontSize();
    float textWidth = 0;
    const std::string& text = field->GetText();
    if (!text.empty()) {
        textWidth = EmitText(text, fontSize, false, 0, box, m, viewport.scale,
                             Multiply(Color(0.16f, 0.16f, 0.24f, 1), alpha, dimmed), &o, ItemKind::Text);
    } else if (!field->placeholder.empty()) {
        EmitText(field->placeholder, fontSize, false, 0, box, m, viewport.scale,
                 Multiply(Color(0.45f, 0.47f, 0.55f, 1), alpha, dimmed), &o, ItemKind::Text);
    }
    if (!text.empty() && field->AllSelected()) {
        // The whole text marked: a band over it, light enough to read through.
        const CachedImage& white = BuiltIn("builtin:white", 8, 8, static_cast<int>(BuiltInArt::White));
        float h = fontSize * 1.2f;
        Affine l = ImageToLocal(box.left - 2, box.bottom + (box.height - h) / 2, std::min(textWidth, box.width) + 4, h,
                                white.width, white.height);
        Push(white, m * l, {}, Multiply(Color(0.25f, 0.45f, 1.0f, 0.35f), alpha, dimmed), 1, &o, "selection",
             ItemKind::Selection);
    }
    if (field->IsFocused()) {
        float before = field->Caret() >= text.size()
                           ? textWidth
                           : MeasureText(std::string_view(text).substr(0, field->Caret()), fontSize, false);
        EmitCaret(box, 0, textWidth, before, fontSize, m, alpha, dimmed, &o);
    }
}

float SceneRenderer::MeasureText(std::string_view utf8, float fontSize, bool bold) {
    if (utf8.empty() || fontSize <= 0 || viewport.scale <= 0) return 0;
    // Measured at the pixel size it is drawn at, as EmitText rounds it.
    float fontPx = std::round(fontSize * viewport.scale * 2) / 2;
    if (fontPx < 1) return 0;
    TextMetrics metrics = compositor.MeasuringCanvas().MeasureText(utf8, Font{fontPx, bold});
    return metrics.width / viewport.scale;
}

void SceneRenderer::EmitCaret(const LocalRect& box, int align, float textWidth, float caretWidth, float fontSize,
                              const Affine& m, float alpha, bool dimmed, const GameObject* object) {
    // The caret blinks in real time, so it blinks on a paused screen too.
    double phase = realTime - std::floor(realTime);
    if (phase >= 0.55) return;
    float w = std::min(textWidth, box.width);
    float before = std::min(caretWidth, w);
    // Where the text begins, by its alignment; the caret stands after the letters before it.
    float start = box.left;
    if (align == 1) start = box.left + (box.width - w) / 2;
    if (align == 2) start = box.left + box.width - w;
    float x = start + before + (before > 0 ? 4 : 0);
    float caretH = fontSize * 1.1f;
    LocalRect caret{x, box.bottom + (box.height - caretH) / 2, std::max(3.0f, fontSize * 0.08f), caretH};
    const CachedImage& white = BuiltIn("builtin:white", 8, 8, static_cast<int>(BuiltInArt::White));
    Affine l = ImageToLocal(caret.left, caret.bottom, caret.width, caret.height, white.width, white.height);
    Push(white, m * l, {}, Multiply(Color(0.2f, 0.35f, 0.95f, 1), alpha, dimmed), 1, object, "caret",
         ItemKind::Caret);
}

}  // namespace engine::render
