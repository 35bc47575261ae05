#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/Compositor.h"
#include "engine/render/RecordingCanvas.h"

namespace engine::render {

// The headless twin of a compositor: images are recordings of the art that
// made them, and draws are kept in a list (cleared by each Clear of the
// whole target), so tests can check what was placed where without pixels.
class RecordingCompositor : public Compositor {
public:
    struct ImageInfo {
        int width = 0, height = 0;
        std::vector<std::string> texts;  // what the art wrote into it
        int calls = 0;
        Color tint = Color::White();
    };
    struct Placed {
        DrawCommand command;
        PixelRect clip;
    };

    RecordingCompositor(int width, int height) : width(width), height(height), measuring(1, 1) {}

    ImageId CreateImage(int width, int height, const std::function<void(VectorCanvas&)>& draw,
                        Color tint = Color::White()) override;
    void DestroyImage(ImageId image) override;
    bool IsOpaque(ImageId image) const override { return opaque && images.count(image); }
    // Lets tests treat every image as opaque.
    void SetAllOpaque(bool value) { opaque = value; }
    VectorCanvas& MeasuringCanvas() override { return measuring; }
    int TargetWidth() const override { return width; }
    int TargetHeight() const override { return height; }
    void SetClip(const PixelRect& clip) override { this->clip = clip; }
    void Clear(Color color) override;
    void Draw(const DrawCommand& command) override { draws.push_back({command, clip}); }

    void Resize(int w, int h) {
        width = w;
        height = h;
    }
    const std::vector<Placed>& Draws() const { return draws; }
    void ClearDraws() { draws.clear(); }
    const ImageInfo* Info(ImageId id) const;
    size_t LiveImages() const { return images.size(); }
    int CreatedImages() const { return created; }
    int Clears() const { return clears; }

private:
    int width, height;
    RecordingCanvas measuring;
    PixelRect clip;
    std::map<ImageId, ImageInfo> images;
    std::vector<Placed> draws;
    ImageId next = 1;
    int created = 0;
    int clears = 0;
    bool opaque = false;
};

}  // namespace engine::render
