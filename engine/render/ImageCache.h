#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "engine/render/Compositor.h"

namespace engine::render {

// A cached picture: the image and where its pixel box sits relative to the
// box it was asked for (a text image is cut tight around its letters).
struct CachedImage {
    ImageId id = 0;
    int width = 0, height = 0;
    float originX = 0, originY = 0;  // of the image's top-left inside the asked-for box, in pixels
    float contentWidth = 0;          // of the text drawn, for a caret after it
    float fontPixels = 0;            // of the text drawn: its letters' size, after any shrinking to fit
    uint64_t lastUsed = 0;
    bool opaque = false;  // every pixel fully opaque, as the compositor says
    // Released after this many frames unused; labels that change often (a
    // text typed out letter by letter) go sooner than pictures.
    uint64_t maxIdleFrames = 1800;
};

// Images by key (what they show and at what pixel size). An image is drawn
// once, when first asked for, and again only when something it shows
// changes, which makes a new key. Images not asked for in a while, or the
// least recently used beyond a pixel budget, are released.
class ImageCache {
public:
    using Maker = std::function<CachedImage()>;

    explicit ImageCache(Compositor& compositor) : compositor(compositor) {}
    ~ImageCache() { Clear(); }
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // The image for key; make() draws it when it is missing.
    const CachedImage& Get(const std::string& key, uint64_t frame, const Maker& make);
    // Marks an image got earlier as used this frame, without looking it up;
    // valid while Generation() has not changed since it was got.
    void Touch(const CachedImage& image, uint64_t frame) { const_cast<CachedImage&>(image).lastUsed = frame; }
    // Changes whenever an image is released.
    uint64_t Generation() const { return generation; }
    bool Contains(const std::string& key) const { return entries.count(key) > 0; }

    // Releases images idle for longer than their own limit, then the least
    // recently used ones until at most maxPixels remain.
    void Trim(uint64_t frame, uint64_t maxPixels);
    void Clear();

    size_t Count() const { return entries.size(); }
    uint64_t Pixels() const { return pixels; }
    // Images drawn since the counter was last reset: the cost that matters.
    int MadeCount() const { return made; }
    void ResetMadeCount() { made = 0; }

private:
    Compositor& compositor;
    std::unordered_map<std::string, CachedImage> entries;
    uint64_t pixels = 0;
    int made = 0;
    uint64_t generation = 0;
};

}  // namespace engine::render
