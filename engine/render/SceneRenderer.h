#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Math.h"
#include "engine/Transform.h"
#include "engine/render/Compositor.h"
#include "engine/render/DamageTracker.h"
#include "engine/render/ImageCache.h"
#include "engine/render/Viewport.h"

namespace engine {
class Engine;
class GameObject;
class Selectable;
class InputField;
class SkeletonAnimation;
}  // namespace engine

namespace engine::render {

class ArtSource;

// Draws the engine's objects: the world through the main camera, then the
// UI layers by sorting order. Every picture and label becomes a cached image
// (drawn with vectors once, keyed by what it shows and its pixel size) and
// every frame becomes a list of placements of those images. Only the parts
// of the target where that list changed are composited again, so a still
// screen costs almost nothing and a gliding token costs its own area.
//
// What it reads: SpriteRenderer, Renderer (texture offset and wrap),
// TextMesh and SkeletonAnimation in the world; Image (fills), Text and
// InputField (text or placeholder, a blinking caret while focused) in UI
// layers; GameObject::alpha multiplied down the hierarchy; non-interactable
// controls drawn dimmed; the keyboard focus outlined.
class SceneRenderer {
public:
    enum class ItemKind { Sprite, Image, Text, TextMesh, Texture, SkeletonPiece, Caret, Selection, FocusRing };
    struct Item {
        DrawCommand command;
        PixelRect bounds;                  // target pixels the draw may touch
        PixelRect covers;                  // target pixels it paints fully opaque (often none)
        const GameObject* object = nullptr;
        std::string_view name;             // picture name, or the text of a label (valid until the next frame)
        ItemKind kind = ItemKind::Sprite;
        float fontPixels = 0;              // a label's letters, as drawn, in target pixels
    };
    struct Stats {
        int items = 0;
        int imagesMade = 0;      // images drawn with vectors this frame
        int damagedRects = 0;
        int64_t damagedPixels = 0;
    };

    SceneRenderer(Compositor& compositor, const ArtSource* art);
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // The logical screen's place on the target; the default fits the target.
    void SetViewport(const Viewport& viewport);
    const Viewport& GetViewport() const { return viewport; }

    // Shown where nothing is drawn (and on the letterbox bars).
    Color background{0.09f, 0.32f, 0.45f, 1};
    // A picture drawn over the whole logical screen beneath everything else;
    // empty for none. A main camera with a backdrop of its own shows that one.
    std::string backdrop;
    // What the screen's notches, rounded corners and home bar take from each
    // edge, in target pixels: the engine lays the controls out clear of them.
    struct SafeArea {
        float left = 0, right = 0, top = 0, bottom = 0;
    };
    SafeArea safeArea;
    // The control the keyboard points at, outlined; null for none.
    const Selectable* focus = nullptr;

    // Builds the frame and composites what changed. Returns the changed
    // rectangles of the target (empty when nothing changed).
    const std::vector<PixelRect>& Render(const Engine& engine);
    // The same, having first laid the engine's UI out on the logical screen
    // of this target (Engine::SetScreen, Engine::LayoutScreen): what is
    // drawn and what a tap hits share that layout.
    const std::vector<PixelRect>& Render(Engine& engine);
    // Tells the engine the logical screen of this target and its safe area.
    void FitScreen(Engine& engine);
    // The width a text is drawn at, in logical units: a text field's caret
    // goes after what lies before it, and a tap is matched against it.
    float MeasureText(std::string_view utf8, float fontSize, bool bold);
    // The two halves of Render, for tools that only need the list.
    void Build(const Engine& engine);
    const std::vector<PixelRect>& Composite();
    // The next Composite redraws the whole target.
    void Invalidate() { forceAll = true; }

    // The last frame's draws, back to front.
    const std::vector<Item>& Items() const { return items; }
    // The first draw of the last frame showing this picture (or text).
    const Item* FindItem(std::string_view name) const;
    std::vector<const Item*> FindItems(std::string_view name) const;
    const Stats& LastStats() const { return stats; }
    // Whether the last frame drew a text field with the keyboard's focus.
    bool TextFieldFocused() const { return focusedField; }
    ImageCache& Images() { return cache; }

    // Picture size steps: a scale from animation (a pulse, a pop-in) reuses
    // the image of the nearest step instead of drawing a new one each frame.
    static float QuantizeScale(float scale);

private:
    struct WorldEntry {
        int order = 0;
        float z = 0;
        int sequence = 0;
        const GameObject* object = nullptr;
        const void* component = nullptr;
        int part = 0;  // what the component is, in the order drawn on one object
        Affine matrix;
        float alpha = 1;
    };
    struct LocalRect {
        float left, bottom, width, height;
    };

    static bool Covered(const Item& item, const PixelRect& r);
    size_t FirstVisible(const PixelRect& r) const;
    void BuildWorld(const Engine& engine);
    void CollectWorld(const GameObject& o, const Affine& parent, float parentZ, float alpha,
                      std::vector<WorldEntry>& out, int& sequence);
    void EmitWorldEntry(const WorldEntry& e);
    void BuildUi(const Engine& engine);
    void WalkUi(const GameObject& o, const Affine& parent, float alpha, bool dimmed, const InputField* field);
    void EmitSkeleton(const SkeletonAnimation& ska, const Affine& m, float unitPixels, float alpha, bool dimmed,
                      const GameObject* object);
    void EmitInputField(const GameObject& o, const Affine& m, float alpha, bool dimmed);
    // textWidth is the whole text's, caretWidth that of the text before the caret.
    void EmitCaret(const LocalRect& box, int align, float textWidth, float caretWidth, float fontSize, const Affine& m, float alpha,
                   bool dimmed, const GameObject* object);

    // Places a picture on a rectangle of an object's local space.
    const CachedImage* EmitSprite(std::string_view name, const LocalRect& rect, const Affine& m, float unitPixels, Color tint,
                    const GameObject* object, ItemKind kind, ImageRegion region = {}, float radialFill = 1,
                    bool bake = true);
    // Places a turned or sheared picture drawn already turned into an upright image.
    const CachedImage* EmitTurned(std::string_view name, const LocalRect& rect, const Affine& m, int width,
                                  int height, Color baked, Color runtime, const GameObject* object, ItemKind kind);
    // Whether what an object draws under a name has kept its placement and
    // its tint for a while.
    struct Settled {
        bool place, tint;
    };
    Settled Track(const GameObject* object, std::string_view name, const Affine& m, Color tint);
    // Places a label; returns the width its letters take, in local units.
    // A minScale above 0 keeps it on one line (see Text::singleLine).
    float EmitText(std::string_view text, float fontSize, bool bold, int align, const LocalRect& rect,
                   const Affine& m, float unitPixels, Color color, const GameObject* object, ItemKind kind,
                   float oneLineMinScale = 0);
    void EmitTexture(std::string_view name, const LocalRect& rect, const Affine& m, float unitPixels, Color tint,
                     Vec2 offset, bool wrap, const GameObject* object);
    void Push(const CachedImage& image, const Affine& transform, ImageRegion region, Color tint, float radialFill,
              const GameObject* object, std::string_view name, ItemKind kind, bool moving = false);
    const CachedImage& BuiltIn(const std::string& key, int width, int height, int which,
                               Color tint = Color::White());

    Compositor& compositor;
    const ArtSource* art;
    Viewport viewport;
    ImageCache cache;
    DamageTracker damage;
    std::vector<Item> items;
    struct PlacementKey {
        const GameObject* object;
        const char* name;
        bool operator==(const PlacementKey& o) const { return object == o.object && name == o.name; }
    };
    struct PlacementHash {
        size_t operator()(const PlacementKey& k) const {
            return std::hash<const void*>()(k.object) * 31 + std::hash<const void*>()(k.name);
        }
    };
    struct Placement {
        Affine m;
        Color tint;
        uint64_t lastSeen = 0, placeChanged = 0, tintChanged = 0;
        // The image it got last, under which key, while the cache still holds it.
        std::string key;
        const CachedImage* image = nullptr;
        uint64_t generation = 0;
    };
    // The image for keyScratch, through the placement last tracked when
    // tracking is set.
    const CachedImage& Lookup(bool tracking, const ImageCache::Maker& make);
    std::unordered_map<PlacementKey, Placement, PlacementHash> placements;
    std::vector<WorldEntry> world;
    float worldUnitPixels = 100;
    Stats stats;
    uint64_t frame = 0;
    bool forceAll = true;
    double realTime = 0;
    std::string keyScratch;
    Placement* tracked = nullptr;  // of the last Track
    bool focusedField = false;
};

}  // namespace engine::render
