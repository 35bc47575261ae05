/*
 * Keeps drawn images by key, so art runs only on a miss. Get fills the map and stamps the frame,
 * and Trim and Clear hand images back to the compositor. The pixel total follows each insert and
 * erase, and each release path bumps the generation, which tells holders of earlier references to
 * look up again.
 */
#include "engine/render/ImageCache.h"

#include <algorithm>
#include <vector>

namespace engine::render {

const CachedImage& ImageCache::Get(const std::string& key, uint64_t frame, const Maker& make) {
    auto it = entries.find(key);
    if (it == entries.end()) {
        CachedImage image = make();
        // Id 0 is cached as well, as not opaque, so a maker that yields no image is not rerun on
        // each request.
        image.opaque = image.id && compositor.IsOpaque(image.id);
        ++made;
        pixels += static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height);
        it = entries.emplace(key, image).first;
    }
    it->second.lastUsed = frame;
    return it->second;
}

void ImageCache::Trim(uint64_t frame, uint64_t maxPixels) {
    for (auto it = entries.begin(); it != entries.end();) {
        // Strictly greater: with a limit of 300, an image last used in frame 10 stays through
        // frame 310 and goes at 311.
        if (frame > it->second.lastUsed + it->second.maxIdleFrames) {
            if (it->second.id) compositor.DestroyImage(it->second.id);
            pixels -= static_cast<uint64_t>(it->second.width) * static_cast<uint64_t>(it->second.height);
            it = entries.erase(it);
            ++generation;
        } else {
            ++it;
        }
    }
    if (pixels <= maxPixels) return;
    std::vector<std::pair<uint64_t, std::string>> byAge;
    byAge.reserve(entries.size());
    for (auto& [key, image] : entries) byAge.emplace_back(image.lastUsed, key);
    std::sort(byAge.begin(), byAge.end());
    for (auto& [used, key] : byAge) {
        // Oldest come first, so once one entry is from this frame the rest are too, and the total
        // may stay over budget.
        if (pixels <= maxPixels || used >= frame) break;  // never what this frame draws
        auto it = entries.find(key);
        if (it->second.id) compositor.DestroyImage(it->second.id);
        pixels -= static_cast<uint64_t>(it->second.width) * static_cast<uint64_t>(it->second.height);
        entries.erase(it);
        ++generation;
    }
}

void ImageCache::Clear() {
    for (auto& [key, image] : entries)
        if (image.id) compositor.DestroyImage(image.id);
    entries.clear();
    pixels = 0;
    ++generation;
}

}  // namespace engine::render
