#include "app/desktop/SdlCompositor.h"

#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/desktop/CairoCanvas.h"

using engine::render::DrawCommand;
using engine::render::ImageId;
using engine::render::PixelRect;

namespace desktop {

namespace {

constexpr float Epsilon = 1e-4f;

// Cairo keeps colour premultiplied by alpha; SDL blends straight colour.
void Unpremultiply(const uint8_t* src, int srcStride, uint32_t* dst, int w, int h) {
    for (int y = 0; y < h; ++y) {
        const uint32_t* in = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * srcStride);
        uint32_t* out = dst + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            uint32_t p = in[x];
            uint32_t a = p >> 24;
            if (a == 0) {
                out[x] = 0;
            } else if (a == 255) {
                out[x] = p;
            } else {
                uint32_t r = ((p >> 16) & 0xFF) * 255 / a;
                uint32_t g = ((p >> 8) & 0xFF) * 255 / a;
                uint32_t b = (p & 0xFF) * 255 / a;
                out[x] = a << 24 | std::min(r, 255u) << 16 | std::min(g, 255u) << 8 | std::min(b, 255u);
            }
        }
    }
}

uint8_t Channel(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

// Multiplies straight colour and alpha, as a draw-time tint would.
void Tint(std::vector<uint32_t>& pixels, engine::Color tint) {
    uint32_t r = Channel(tint.r), g = Channel(tint.g), b = Channel(tint.b), a = Channel(tint.a);
    for (uint32_t& p : pixels) {
        uint32_t pa = (p >> 24) * a / 255, pr = ((p >> 16) & 0xFF) * r / 255;
        uint32_t pg = ((p >> 8) & 0xFF) * g / 255, pb = (p & 0xFF) * b / 255;
        p = pa << 24 | pr << 16 | pg << 8 | pb;
    }
}

}  // namespace

SdlCompositor::SdlCompositor(SDL_Renderer* r, int w, int h) : renderer(r), width(w), height(h) {
    measureSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    measure = std::make_unique<CairoCanvas>(measureSurface);
}

SdlCompositor::~SdlCompositor() {
    for (auto& [id, t] : images) SDL_DestroyTexture(t.texture);
    measure.reset();
    cairo_surface_destroy(measureSurface);
}

engine::render::VectorCanvas& SdlCompositor::MeasuringCanvas() { return *measure; }

ImageId SdlCompositor::CreateImage(int w, int h, const std::function<void(engine::render::VectorCanvas&)>& draw,
                                   engine::Color tint) {
    if (w < 1 || h < 1) return 0;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return 0;
    }
    {
        CairoCanvas canvas(surface);
        if (draw) draw(canvas);
    }
    cairo_surface_flush(surface);
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    Unpremultiply(cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface), pixels.data(), w, h);
    cairo_surface_destroy(surface);
    if (!(tint == engine::Color::White())) Tint(pixels, tint);
    bool opaque = true;
    for (uint32_t p : pixels)
        if ((p >> 24) != 0xFF) {
            opaque = false;
            break;
        }

    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!texture) return 0;
    SDL_UpdateTexture(texture, nullptr, pixels.data(), w * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    ImageId id = next++;
    images[id] = {texture, w, h, opaque};
    return id;
}

void SdlCompositor::DestroyImage(ImageId image) {
    auto it = images.find(image);
    if (it == images.end()) return;
    SDL_DestroyTexture(it->second.texture);
    images.erase(it);
}

bool SdlCompositor::IsOpaque(ImageId image) const {
    auto it = images.find(image);
    return it != images.end() && it->second.opaque;
}

void SdlCompositor::SetClip(const PixelRect& c) {
    clip = c;
    if (c.Empty()) {
        SDL_RenderSetClipRect(renderer, nullptr);
    } else {
        SDL_Rect r{c.x, c.y, c.w, c.h};
        SDL_RenderSetClipRect(renderer, &r);
    }
}

void SdlCompositor::Clear(engine::Color color) {
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, Channel(color.r), Channel(color.g), Channel(color.b), Channel(color.a));
    // RenderClear ignores the clip; a filled rectangle honours it.
    if (clip.Empty()) {
        SDL_RenderClear(renderer);
    } else {
        SDL_Rect r{clip.x, clip.y, clip.w, clip.h};
        SDL_RenderFillRect(renderer, &r);
    }
}

void SdlCompositor::Draw(const DrawCommand& c) {
    auto it = images.find(c.image);
    if (it == images.end()) return;
    const Texture& t = it->second;
    const engine::Affine& m = c.transform;
    SDL_SetTextureColorMod(t.texture, Channel(c.tint.r), Channel(c.tint.g), Channel(c.tint.b));
    SDL_SetTextureAlphaMod(t.texture, Channel(c.tint.a));

    float u0 = c.region.u0 * t.width, v0 = c.region.v0 * t.height;
    float u1 = c.region.u1 * t.width, v1 = c.region.v1 * t.height;
    SDL_Rect src{static_cast<int>(std::lround(u0)), static_cast<int>(std::lround(v0)),
                 static_cast<int>(std::lround(u1 - u0)), static_cast<int>(std::lround(v1 - v0))};
    if (src.w <= 0 || src.h <= 0) return;

    bool axisAligned = std::fabs(m.b) < Epsilon && std::fabs(m.c) < Epsilon && m.a > 0 && m.d > 0;
    // An opaque picture placed upright needs no blending: a plain copy is
    // several times faster, which matters for full-screen backgrounds.
    bool plain = axisAligned && t.opaque && c.tint.a >= 1 && c.radialFill >= 1;
    SDL_SetTextureBlendMode(t.texture, plain ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    if (c.radialFill < 1) {
        DrawTriangles(t, c);
        return;
    }
    if (axisAligned) {
        float x = m.a * src.x + m.tx, y = m.d * src.y + m.ty;
        float w = m.a * src.w, h = m.d * src.h;
        if (std::fabs(m.a - 1) < Epsilon && std::fabs(m.d - 1) < Epsilon) {
            // Same size: a straight copy at whole pixels keeps the art sharp
            // and takes the renderer's fastest path.
            SDL_Rect dst{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), src.w, src.h};
            SDL_RenderCopy(renderer, t.texture, &src, &dst);
        } else {
            // Both edges rounded to whole pixels: pieces that share an edge
            // (the halves of a wrapped background) then share its pixel, where
            // a position and a width rounded apart could leave a seam.
            int left = static_cast<int>(std::lround(x)), top = static_cast<int>(std::lround(y));
            int right = static_cast<int>(std::lround(x + w)), bottom = static_cast<int>(std::lround(y + h));
            if (right <= left || bottom <= top) return;
            SDL_Rect dst{left, top, right - left, bottom - top};
            SDL_RenderCopy(renderer, t.texture, &src, &dst);
        }
        return;
    }
    // Rotation with a scale per axis (and maybe a mirror): a rotated copy.
    bool orthogonal = std::fabs(m.a * m.c + m.b * m.d) < Epsilon * (1 + std::fabs(m.a) + std::fabs(m.d));
    if (orthogonal) {
        float sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
        if (sx < Epsilon || sy < Epsilon) return;
        double det = static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c;
        double angle = std::atan2(m.b, m.a) * 180.0 / M_PI;
        engine::Vec2 centre = m.Apply({(u0 + u1) / 2, (v0 + v1) / 2});
        float w = sx * src.w, h = sy * src.h;
        SDL_FRect dst{centre.x - w / 2, centre.y - h / 2, w, h};
        SDL_RenderCopyExF(renderer, t.texture, &src, &dst, angle, nullptr, det < 0 ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
        return;
    }
    DrawTriangles(t, c);
}

void SdlCompositor::DrawTriangles(const Texture& t, const DrawCommand& c) {
    SDL_Color colour{Channel(c.tint.r), Channel(c.tint.g), Channel(c.tint.b), Channel(c.tint.a)};
    const engine::Affine& m = c.transform;
    auto vertex = [&](float u, float v) {
        engine::Vec2 p = m.Apply({u * t.width, v * t.height});
        SDL_Vertex out;
        out.position = {p.x, p.y};
        out.color = colour;
        out.tex_coord = {u, v};
        return out;
    };
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    if (c.radialFill >= 1) {
        const auto& r = c.region;
        vertices = {vertex(r.u0, r.v0), vertex(r.u1, r.v0), vertex(r.u1, r.v1), vertex(r.u0, r.v1)};
        indices = {0, 1, 2, 0, 2, 3};
    } else {
        // A pie clockwise from the top: the centre, then points on the
        // image's border every few degrees up to the fill's angle.
        float sweep = c.radialFill * 2 * static_cast<float>(M_PI);
        int steps = std::max(2, static_cast<int>(std::ceil(c.radialFill * 72)));
        vertices.push_back(vertex(0.5f, 0.5f));
        for (int i = 0; i <= steps; ++i) {
            float a = sweep * static_cast<float>(i) / static_cast<float>(steps);
            float dx = std::sin(a), dy = -std::cos(a);
            float k = 0.5f / std::max(std::fabs(dx), std::fabs(dy));
            vertices.push_back(vertex(0.5f + dx * k, 0.5f + dy * k));
            if (i > 0) indices.insert(indices.end(), {0, i, i + 1});
        }
    }
    SDL_RenderGeometry(renderer, t.texture, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                       static_cast<int>(indices.size()));
}

void SdlCompositor::Flush() { SDL_RenderFlush(renderer); }

}  // namespace desktop
