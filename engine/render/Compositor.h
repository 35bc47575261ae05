#pragma once
#include <cstdint>
#include <functional>

#include "engine/Math.h"
#include "engine/Transform.h"
#include "engine/render/Geometry.h"

namespace engine::render {

class VectorCanvas;

using ImageId = uint32_t;  // 0 is no image

// One placement of a cached image in a frame.
struct DrawCommand {
    ImageId image = 0;
    // Maps the image's pixel box (0..width, 0..height, y down) to target
    // pixels (y down): any 2D affine map, so rotated, scaled and sheared
    // pieces of a skeleton come out right.
    Affine transform;
    // The part of the image drawn, where it lies under transform; the rest
    // stays undrawn (horizontal fills, wrapped textures).
    ImageRegion region;
    // Multiplies the image's colour and alpha.
    Color tint = Color::White();
    // Shows only this fraction of the image as a pie slice, clockwise from the
    // top around its centre (1 shows all).
    float radialFill = 1;
    // The placement is in motion (it changed within the last few frames): a
    // compositor may sample a scaled picture more coarsely, which the eye
    // does not catch on something moving.
    bool moving = false;
};

// The second drawing stage: every frame composites cached images with
// position, rotation, scale, tint and alpha onto a target. Images are drawn
// once with vectors (CreateImage) and then reused until destroyed.
//
// Backends: SDL's renderer on the desktop (a software renderer on a surface
// when there is no window), a browser canvas with drawImage, a recording
// twin in tests.
class Compositor {
public:
    virtual ~Compositor() = default;

    // Draws art into a new image of width x height pixels (both at least 1),
    // its colours and alpha multiplied by tint: a tinted copy composites
    // faster than a tint applied at every draw. Returns 0 when the image
    // cannot be made.
    virtual ImageId CreateImage(int width, int height, const std::function<void(VectorCanvas&)>& draw,
                                Color tint = Color::White()) = 0;
    virtual void DestroyImage(ImageId image) = 0;
    // True when every pixel of the image is fully opaque; whatever such an
    // image covers need not be drawn.
    virtual bool IsOpaque(ImageId image) const { return false; }
    // A canvas for measuring text before an image is made for it; what is
    // drawn on it shows nowhere.
    virtual VectorCanvas& MeasuringCanvas() = 0;

    virtual int TargetWidth() const = 0;
    virtual int TargetHeight() const = 0;

    // Limits the draws that follow to a rectangle of the target; an empty
    // rectangle lifts the limit.
    virtual void SetClip(const PixelRect& clip) = 0;
    // Fills the clip (or the whole target) with one colour.
    virtual void Clear(Color color) = 0;
    virtual void Draw(const DrawCommand& command) = 0;
    // Makes sure every pixel asked for so far is really written.
    virtual void Flush() {}
};

}  // namespace engine::render
