/*
 * Stands in for a real compositor by running art once on a recording canvas and keeping the texts,
 * call count and tint under a new id. Ids start at 1, leaving 0 for a refused size.
 */
#include "engine/render/RecordingCompositor.h"

namespace engine::render {

ImageId RecordingCompositor::CreateImage(int w, int h, const std::function<void(VectorCanvas&)>& draw, Color tint) {
    if (w < 1 || h < 1) return 0;
    RecordingCanvas canvas(w, h);
    if (draw) draw(canvas);
    ImageInfo info;
    info.width = w;
    info.height = h;
    info.texts = canvas.Texts();
    info.calls = static_cast<int>(canvas.Calls().size());
    info.tint = tint;
    ImageId id = next++;
    images[id] = std::move(info);
    ++created;
    return id;
}

void RecordingCompositor::DestroyImage(ImageId image) { images.erase(image); }

void RecordingCompositor::Clear(Color) {
    ++clears;
    // An empty clip means the whole target. A clear limited to part of it is counted but keeps the
    // draws recorded so far.
    if (clip.Empty() || (clip.x <= 0 && clip.y <= 0 && clip.w >= width && clip.h >= height)) draws.clear();
}

const RecordingCompositor::ImageInfo* RecordingCompositor::Info(ImageId id) const {
    auto it = images.find(id);
    return it == images.end() ? nullptr : &it->second;
}

}  // namespace engine::render
