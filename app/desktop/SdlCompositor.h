#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/render/Compositor.h"

struct SDL_Surface;
typedef struct _cairo_surface cairo_surface_t;

namespace desktop {

class CairoCanvas;

// The compositor on the desktop: cached images (drawn by Cairo) are kept as
// premultiplied pixels and placed straight into a 32-bit picture in memory
// with their tint, alpha and any affine map. Upright same-size placements
// are row copies (opaque pictures) or blends; anything scaled, turned,
// sheared or filled as a pie is sampled pixel by pixel with bilinear
// filtering, only inside the clip. SDL's software renderer did the same
// work several times slower (a scaled blend went through two temporary
// surfaces), and compositing is what every frame pays for.
class SdlCompositor : public engine::render::Compositor {
public:
    // Draws into the width x height rectangle at (x, y) of target (32 bits
    // a pixel, red, green and blue from high to low), which the caller keeps
    // and does not resize.
    SdlCompositor(SDL_Surface* target, int x, int y, int width, int height);
    ~SdlCompositor() override;
    SdlCompositor(const SdlCompositor&) = delete;
    SdlCompositor& operator=(const SdlCompositor&) = delete;

    engine::render::ImageId CreateImage(int width, int height,
                                        const std::function<void(engine::render::VectorCanvas&)>& draw,
                                        engine::Color tint = engine::Color::White()) override;
    void DestroyImage(engine::render::ImageId image) override;
    bool IsOpaque(engine::render::ImageId image) const override;
    engine::render::VectorCanvas& MeasuringCanvas() override;
    int TargetWidth() const override { return width; }
    int TargetHeight() const override { return height; }
    void SetClip(const engine::render::PixelRect& clip) override;
    void Clear(engine::Color color) override;
    void Draw(const engine::render::DrawCommand& command) override;

    size_t ImageCount() const { return images.size(); }

private:
    struct Picture {
        std::vector<uint32_t> pixels;  // premultiplied 0xAARRGGBB, row after row
        int width = 0, height = 0;
        bool opaque = false;
    };
    // Multipliers of a draw's tint for premultiplied pixels, 0 to 256.
    struct Tint {
        uint32_t r = 256, g = 256, b = 256, a = 256;
        bool none = true;
    };
    engine::render::PixelRect Limits() const;
    void DrawCopy(const Picture& p, const engine::render::DrawCommand& c, const Tint& tint);
    void DrawSampled(const Picture& p, const engine::render::DrawCommand& c, const Tint& tint);
    // An upright placement stretched over a box: the image point of a
    // target pixel is its position times s plus o on each axis.
    void DrawStretched(const Picture& p, const engine::render::PixelRect& shown, float sx, float ox, float sy,
                       float oy, float u0, float u1, float v0, float v1, const Tint& tint, bool nearest);
    struct Column {
        int i0 = 0, i1 = 0;
        uint32_t w = 0;
    };

    uint32_t* Row(int y) const { return reinterpret_cast<uint32_t*>(base + static_cast<size_t>(y) * pitch); }

    uint8_t* base;  // the rectangle's first pixel
    int pitch;
    int width, height;
    std::unordered_map<engine::render::ImageId, Picture> images;
    engine::render::ImageId next = 1;
    engine::render::PixelRect clip;
    std::vector<uint32_t> row;  // scratch for a row of tinted or sampled pixels
    std::vector<Column> columns;
    cairo_surface_t* measureSurface = nullptr;
    std::unique_ptr<CairoCanvas> measure;
};

}  // namespace desktop
