#pragma once
#include <memory>
#include <unordered_map>

#include "engine/render/Compositor.h"

namespace web {

class WebCanvas;

// The compositor in the browser: every cached image is an offscreen canvas
// element drawn once through WebCanvas, and each frame places them on the
// page's screen canvas with drawImage under the draw's affine map. Canvas
// has no per-draw colour tint, so a tinted image is drawn from a copy
// tinted once and kept beside it (alpha is the context's own and costs
// nothing).
class WebCompositor : public engine::render::Compositor {
public:
    WebCompositor();
    ~WebCompositor() override;
    WebCompositor(const WebCompositor&) = delete;
    WebCompositor& operator=(const WebCompositor&) = delete;

    // Sets the size of the screen canvas in device pixels.
    void SetTargetSize(int width, int height);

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

    // Images at least this many pixels are read back once to learn whether
    // they are opaque (a full-screen background covers what lies beneath);
    // smaller ones would cost more to read than they could save.
    static constexpr int OpaqueCheckPixels = 256 * 256;

private:
    struct Image {
        int element = 0;
        int width = 0, height = 0;
        bool opaque = false;
    };

    int width = 1, height = 1;
    std::unordered_map<engine::render::ImageId, Image> images;
    engine::render::ImageId next = 1;
    int measureElement = 0;
    std::unique_ptr<WebCanvas> measure;
};

}  // namespace web
