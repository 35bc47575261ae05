#pragma once
#include <cstdint>
#include <vector>

#include "engine/render/Geometry.h"

namespace engine::render {

// Finds what changed on screen between two frames, so only that is
// composited again. The target is cut into square tiles; every draw mixes a
// hash of itself (image, placement, tint) into each tile it touches, in draw
// order. A tile whose hash differs from the last frame's is damaged: it
// gained, lost, moved or re-ordered a draw. Damaged tiles come back merged
// into a few rectangles.
class DamageTracker {
public:
    static constexpr int DefaultTile = 32;

    void Resize(int width, int height, int tile = DefaultTile);
    int Width() const { return width; }
    int Height() const { return height; }

    // Starts collecting a frame; seed stands for what lies beneath every
    // draw (the clear colour).
    void BeginFrame(uint64_t seed);
    void Add(const PixelRect& bounds, uint64_t hash);
    // The damaged rectangles of the frame; everything when forceAll is set
    // (or on the first frame after Resize).
    const std::vector<PixelRect>& EndFrame(bool forceAll = false);

    static uint64_t Mix(uint64_t h, uint64_t v);

private:
    int width = 0, height = 0, tile = DefaultTile, cols = 0, rows = 0;
    bool fresh = true;
    std::vector<uint64_t> current, previous;
    std::vector<PixelRect> rects;
};

}  // namespace engine::render
