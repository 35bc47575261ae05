#pragma once
#include <memory>
#include <unordered_map>

#include "engine/render/Compositor.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
typedef struct _cairo_surface cairo_surface_t;

namespace desktop {

class CairoCanvas;

// The compositor on the desktop: SDL's renderer places the cached images
// (drawn by Cairo and uploaded once as textures) with their tint, alpha and
// any affine map. Axis-aligned placements use plain copies (a straight blit
// when the size matches), rotations use SDL's rotated copy, and shears and
// pie-shaped fills use textured triangles.
class SdlCompositor : public engine::render::Compositor {
public:
    // Draws through renderer, whose target is width x height pixels. The
    // renderer stays the caller's.
    SdlCompositor(SDL_Renderer* renderer, int width, int height);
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
    void Flush() override;

    size_t ImageCount() const { return images.size(); }

private:
    struct Texture {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
        bool opaque = false;
    };
    void DrawTriangles(const Texture& t, const engine::render::DrawCommand& c);

    SDL_Renderer* renderer;
    int width, height;
    std::unordered_map<engine::render::ImageId, Texture> images;
    engine::render::ImageId next = 1;
    engine::render::PixelRect clip;
    cairo_surface_t* measureSurface = nullptr;
    std::unique_ptr<CairoCanvas> measure;
};

}  // namespace desktop
