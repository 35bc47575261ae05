/*
 * Finds which parts of the target changed between two frames by comparing one running hash per
 * tile. After Resize sets up the grid, a frame runs BeginFrame, Add for its placements, then
 * EndFrame, which merges differing tiles into rectangles. Mix depends on order, so the same
 * placements added in another order can count as damage. EndFrame swaps the two hash tables, so
 * BeginFrame must reseed the stale one before the next Add.
 */
#include "engine/render/DamageTracker.h"

#include <algorithm>

namespace engine::render {

uint64_t DamageTracker::Mix(uint64_t h, uint64_t v) {
    // splitmix64 finaliser over the running value: order-sensitive and cheap.
    uint64_t z = h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void DamageTracker::Resize(int w, int h, int t) {
    width = std::max(0, w);
    height = std::max(0, h);
    tile = std::max(4, t);
    // Rounds up so that a partial tile covers the remainder: width 100 with tile 32 gives 4
    // columns.
    cols = (width + tile - 1) / tile;
    rows = (height + tile - 1) / tile;
    current.assign(static_cast<size_t>(cols) * rows, 0);
    previous.assign(current.size(), 0);
    fresh = true;
}

void DamageTracker::BeginFrame(uint64_t seed) { std::fill(current.begin(), current.end(), seed); }

void DamageTracker::Add(const PixelRect& bounds, uint64_t hash) {
    PixelRect r = bounds.Intersection({0, 0, width, height});
    if (r.Empty()) return;
    // Right and Bottom lie just past the last pixel; taking one off keeps a rectangle from 0 to 32
    // with tile 32 in column 0 alone.
    int c0 = r.x / tile, c1 = (r.Right() - 1) / tile;
    int r0 = r.y / tile, r1 = (r.Bottom() - 1) / tile;
    for (int row = r0; row <= r1; ++row) {
        uint64_t* line = &current[static_cast<size_t>(row) * cols];
        for (int col = c0; col <= c1; ++col) line[col] = Mix(line[col], hash);
    }
}

const std::vector<PixelRect>& DamageTracker::EndFrame(bool forceAll) {
    // The returned list is reused, so its contents hold only until the next EndFrame.
    rects.clear();
    if (forceAll || fresh) {
        fresh = false;
        if (width > 0 && height > 0) rects.push_back({0, 0, width, height});
        current.swap(previous);
        return rects;
    }
    // Runs of damaged tiles per row, then runs with the same columns in
    // consecutive rows become one rectangle.
    std::vector<PixelRect> open;
    for (int row = 0; row < rows; ++row) {
        std::vector<PixelRect> runs;
        const uint64_t* cur = &current[static_cast<size_t>(row) * cols];
        const uint64_t* prev = &previous[static_cast<size_t>(row) * cols];
        for (int col = 0; col < cols;) {
            if (cur[col] == prev[col]) {
                ++col;
                continue;
            }
            int start = col;
            while (col < cols && cur[col] != prev[col]) ++col;
            int x = start * tile;
            int y = row * tile;
            runs.push_back({x, y, std::min(col * tile, width) - x, std::min((row + 1) * tile, height) - y});
        }
        std::vector<PixelRect> stillOpen;
        for (PixelRect& o : open) {
            auto match = std::find_if(runs.begin(), runs.end(), [&](const PixelRect& r) { return r.x == o.x && r.w == o.w; });
            if (match != runs.end()) {
                // Extends the open rectangle down over this row; erasing the run keeps it from
                // being opened again as a new one.
                o.h = match->Bottom() - o.y;
                stillOpen.push_back(o);
                runs.erase(match);
            } else {
                rects.push_back(o);
            }
        }
        for (PixelRect& r : runs) stillOpen.push_back(r);
        open.swap(stillOpen);
    }
    // Rectangles that reach the last row are still open here.
    for (PixelRect& o : open) rects.push_back(o);
    current.swap(previous);
    return rects;
}

}  // namespace engine::render
