/*
 * Keeps a table from image ids to offscreen canvas elements and places those elements on the
 * screen canvas. CreateImage draws an element once through a short-lived WebCanvas, then tints it
 * and may test it for opacity; Draw later looks it up by id, and unknown ids are ignored.
 */
#include "app/web/WebCompositor.h"

#include "app/web/WebBridge.h"
#include "app/web/WebCanvas.h"

using engine::render::DrawCommand;
using engine::render::ImageId;
using engine::render::PixelRect;

namespace web {

WebCompositor::WebCompositor() {
    measureElement = web_image_create(1, 1);
    measure = std::make_unique<WebCanvas>(measureElement, 1, 1);
}

WebCompositor::~WebCompositor() {
    for (auto& [id, image] : images) web_image_destroy(image.element);
    // The canvas goes before its element, because its destructor may still send restores to it.
    measure.reset();
    web_image_destroy(measureElement);
}

void WebCompositor::SetTargetSize(int w, int h) {
    width = w > 0 ? w : 1;
    height = h > 0 ? h : 1;
}

engine::render::VectorCanvas& WebCompositor::MeasuringCanvas() { return *measure; }

ImageId WebCompositor::CreateImage(int w, int h, const std::function<void(engine::render::VectorCanvas&)>& draw,
                                   engine::Color tint) {
    // 0 means no image; real ids start at 1.
    if (w < 1 || h < 1) return 0;
    int element = web_image_create(w, h);
    if (!element) return 0;
    {
        // The inner scope ends the canvas, and with it any open saves, before the element is
        // tinted or read.
        WebCanvas canvas(element, w, h);
        if (draw) draw(canvas);
    }
    if (!(tint == engine::Color::White())) web_image_tint(element, tint.r, tint.g, tint.b, tint.a);
    // Tested after tinting, so the answer fits the final pixels. 256 by 256 is read; 200 by 300,
    // 60000 pixels, is not and counts as not opaque.
    bool opaque = w * h >= OpaqueCheckPixels && web_image_opaque(element) != 0;
    ImageId id = next++;
    images[id] = {element, w, h, opaque};
    return id;
}

void WebCompositor::DestroyImage(ImageId image) {
    auto it = images.find(image);
    if (it == images.end()) return;
    web_image_destroy(it->second.element);
    images.erase(it);
}

bool WebCompositor::IsOpaque(ImageId image) const {
    auto it = images.find(image);
    return it != images.end() && it->second.opaque;
}

// An empty rectangle is sent with zero width and height, so a negative size never reaches the
// script.
void WebCompositor::SetClip(const PixelRect& c) { web_screen_clip(c.x, c.y, c.Empty() ? 0 : c.w, c.Empty() ? 0 : c.h); }

void WebCompositor::Clear(engine::Color c) { web_screen_clear(c.r, c.g, c.b, c.a); }

void WebCompositor::Draw(const DrawCommand& c) {
    auto it = images.find(c.image);
    if (it == images.end()) return;
    const engine::Affine& m = c.transform;
    web_screen_draw(it->second.element, m.a, m.b, m.c, m.d, m.tx, m.ty, c.region.u0, c.region.v0, c.region.u1,
                    c.region.v1, c.tint.r, c.tint.g, c.tint.b, c.tint.a, c.radialFill);
}

void WebCompositor::Flush() { web_screen_done(); }

}  // namespace web
