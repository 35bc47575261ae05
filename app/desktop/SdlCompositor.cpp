/*
 * Keeps images as arrays of premultiplied pixels and blends them by hand into a rectangle of a
 * 32-bit surface, with Cairo used only to make the images and to measure. CreateImage renders
 * once, applies a fixed tint and stores the result under an id; Draw then looks the id up and
 * picks one of three paths. Unscaled placements go to DrawCopy, the others to DrawSampled, which
 * hands upright, complete ones on to DrawStretched. Each path cuts its box to Limits, the clip
 * within the target, before it touches a pixel. DrawCopy and DrawStretched share the scratch row
 * and finish in OverRow, so one compositor cannot run two draws at once.
 */
#include "app/desktop/SdlCompositor.h"

#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/desktop/CairoCanvas.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using engine::render::DrawCommand;
using engine::render::ImageId;
using engine::render::PixelRect;

namespace desktop {

namespace {

// Tolerance for matrix terms that should be 0 or 1, so that rounding left over from composed
// transforms does not force the slower paths.
constexpr float Epsilon = 1e-4f;
constexpr float Pi = 3.14159265358979f;

// Clamping first keeps the result within one byte, so callers can shift it into place without
// masking: 0.5 gives 127.5, which rounds to 128, and 1.7 gives 255.
uint32_t Channel(float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

// d * k / 255 on the four channels at once, two at a time, rounded.
inline uint32_t ScaleAll(uint32_t d, uint32_t k) {
    // Red and blue sit in 16-bit lanes with a free byte above each. The largest lane value, 255 *
    // 255 + 128 plus its own high byte, stays below 65536, so nothing carries into the neighbour.
    // For a channel of 128 and k of 127: 16256 + 128 = 16384, plus 64, shifted down by 8 gives 64.
    uint32_t rb = (d & 0x00FF00FFu) * k + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((d >> 8) & 0x00FF00FFu) * k + 0x00800080u;
    // No final shift down here: alpha and green belong in the high byte of their lanes, which is
    // where the result already stands.
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return rb | ag;
}

// A premultiplied pixel over what lies beneath.
inline uint32_t Over(uint32_t s, uint32_t d) {
    uint32_t a = s >> 24;
    if (a == 255) return s;
    if (a == 0) return d;
    // The plain addition relies on s being premultiplied. With no colour channel above its alpha,
    // s plus d scaled by 255 - a reaches 255 at most, so no channel carries into the next.
    return s + ScaleAll(d, 255 - a);
}

// Between a and b by t of 256.
inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t t) {
    // t may run from 0 to 256. The weights sum to 256, so a lane holds at most 255 * 256 = 65280
    // and fits 16 bits; t of 0 returns a unchanged. From 0 to 200 with t = 64: 200 * 64 >> 8 = 50.
    uint32_t u = 256 - t;
    uint32_t rb = (((a & 0x00FF00FFu) * u + (b & 0x00FF00FFu) * t) >> 8) & 0x00FF00FFu;
    uint32_t ag = (((a >> 8) & 0x00FF00FFu) * u + ((b >> 8) & 0x00FF00FFu) * t) & 0xFF00FF00u;
    return rb | ag;
}

// Multipliers run from 0 to 256, not 255, so that a shift replaces the division and 256 leaves a
// channel exactly as it was. The colour multipliers must already contain the tint's alpha, because
// s is premultiplied: a channel of 200 with a multiplier of 128 becomes 100.
inline uint32_t Tinted(uint32_t s, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return ((s >> 24) * a >> 8) << 24 | (((s >> 16) & 0xFF) * r >> 8) << 16 | (((s >> 8) & 0xFF) * g >> 8) << 8 |
           ((s & 0xFF) * b >> 8);
}

// A row of premultiplied pixels over a row of the picture: four at a time
// where the processor has SSE2, which every 64-bit x86 has.
void OverRow(const uint32_t* in, uint32_t* out, int n) {
    // Shared by both loops: the scalar one carries on where the groups of four stop, or does the
    // whole row without SSE2.
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255), half = _mm_set1_epi16(128);
    for (; x + 4 <= n; x += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        // Wholly opaque or wholly clear groups are common: copy or skip them.
        __m128i alpha = _mm_srli_epi32(s, 24);
        // The mask has one bit for each of the 16 bytes, so 0xFFFF means that all four pixels
        // passed the comparison.
        int mask = _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_set1_epi32(255)));
        if (mask == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), s);
            continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xFFFF) continue;
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
        // Bytes are widened to 16 bits to leave room for the products: the low half holds the
        // first two pixels, the high half the other two.
        __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
        // Selector 0xFF copies lane 3, the alpha, over all four lanes of each pixel, so one
        // multiplication scales every channel by the same 255 - alpha.
        __m128i alo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(slo, 0xFF), 0xFF);
        __m128i ahi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(shi, 0xFF), 0xFF);
        __m128i dlo = _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(full, alo));
        __m128i dhi = _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(full, ahi));
        // x / 255, rounded: (t + (t >> 8)) >> 8 with t = x + 128.
        dlo = _mm_add_epi16(dlo, half);
        dhi = _mm_add_epi16(dhi, half);
        dlo = _mm_srli_epi16(_mm_add_epi16(dlo, _mm_srli_epi16(dlo, 8)), 8);
        dhi = _mm_srli_epi16(_mm_add_epi16(dhi, _mm_srli_epi16(dhi, 8)), 8);
        // Gives the same result as Over, and rests on the same rule: the byte addition wraps
        // instead of saturating, so s must be premultiplied.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_add_epi8(s, _mm_packus_epi16(dlo, dhi)));
    }
#endif
    // Takes the pixels that do not fill a group: for n = 10 the vector loop handles 0 to 7 and
    // this one 8 and 9.
    for (; x < n; ++x) out[x] = Over(in[x], out[x]);
}

}  // namespace

// The address of the rectangle's first pixel is worked out once, so coordinates everywhere else
// count from the rectangle's corner, not the surface's. The surface must therefore keep the same
// pixel memory, and the rectangle must lie within it. The pitch is in bytes, hence the byte
// pointer and the 4 bytes for each step in x.
SdlCompositor::SdlCompositor(SDL_Surface* t, int x, int y, int w, int h)
    : base(static_cast<uint8_t*>(t->pixels) + static_cast<size_t>(y) * t->pitch + static_cast<size_t>(x) * 4),
      pitch(t->pitch), width(w), height(h) {
    // This surface serves only MeasuringCanvas and never reaches the target, so a single pixel is
    // enough.
    measureSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    measure = std::make_unique<CairoCanvas>(measureSurface);
}

// The canvas was built on the surface and has to go first. Left to ordinary member destruction, it
// would go after this body, when the surface is already released.
SdlCompositor::~SdlCompositor() {
    measure.reset();
    cairo_surface_destroy(measureSurface);
}

engine::render::VectorCanvas& SdlCompositor::MeasuringCanvas() { return *measure; }

// Returns 0 when the size is below 1 or Cairo cannot make the surface. Ids count up from 1, so 0
// can stand for no image, and drawing it does nothing.
ImageId SdlCompositor::CreateImage(int w, int h, const std::function<void(engine::render::VectorCanvas&)>& draw,
                                   engine::Color tint) {
    if (w < 1 || h < 1) return 0;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // Cairo reports failure through the status of the surface it returns, not through a null
    // pointer, and that surface is still given back with destroy.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return 0;
    }
    {
        // The inner block ends the canvas before the pixels are read. A missing draw function
        // leaves the image fully transparent, as Cairo clears new image surfaces.
        CairoCanvas canvas(surface);
        if (draw) draw(canvas);
    }
    // Cairo requires a flush before its pixel memory is read directly, so that pending drawing has
    // arrived there.
    cairo_surface_flush(surface);
    Picture p;
    p.width = w;
    p.height = h;
    p.pixels.resize(static_cast<size_t>(w) * h);
    // Cairo's ARGB32 is premultiplied 0xAARRGGBB already, as drawing wants it.
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Cairo chooses the row length in bytes, which may exceed w * 4. Copying row by row packs the
    // pixels, and the drawing code indexes them as y * width + x.
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y)
        std::memcpy(&p.pixels[static_cast<size_t>(y) * w], data + static_cast<size_t>(y) * stride,
                    static_cast<size_t>(w) * 4);
    cairo_surface_destroy(surface);
    if (!(tint == engine::Color::White())) {
        // Straight colour times the tint's colour, alpha times its alpha:
        // premultiplied, every channel times its colour and the alpha.
        uint32_t ta = Channel(tint.a);
        // A tint of red 0.5 and alpha 0.5 gives ta = 128 and tr = 64, so an opaque white pixel
        // ends with alpha 128 and red 64, still premultiplied.
        uint32_t tr = Channel(tint.r * tint.a), tg = Channel(tint.g * tint.a), tb = Channel(tint.b * tint.a);
        for (uint32_t& px : p.pixels) {
            uint32_t a = ((px >> 24) * ta + 127) / 255, r = (((px >> 16) & 0xFF) * tr + 127) / 255;
            uint32_t g = (((px >> 8) & 0xFF) * tg + 127) / 255, b = ((px & 0xFF) * tb + 127) / 255;
            px = a << 24 | r << 16 | g << 8 | b;
        }
    }
    // Judged after tinting, since a translucent tint makes an opaque drawing translucent. DrawCopy
    // relies on this flag to copy rows without blending.
    p.opaque = std::all_of(p.pixels.begin(), p.pixels.end(), [](uint32_t px) { return (px >> 24) == 0xFF; });
    ImageId id = next++;
    images.emplace(id, std::move(p));
    return id;
}

// An unknown id is ignored, and ids are not handed out again by the counter, so a stale one finds
// no picture in Draw.
void SdlCompositor::DestroyImage(ImageId image) { images.erase(image); }

bool SdlCompositor::IsOpaque(ImageId image) const {
    auto it = images.find(image);
    return it != images.end() && it->second.opaque;
}

// Kept as given; Limits cuts it to the target at each use, so it may reach beyond the edges.
void SdlCompositor::SetClip(const PixelRect& c) { clip = c; }

PixelRect SdlCompositor::Limits() const {
    PixelRect all{0, 0, width, height};
    // An empty clip means no clipping, not that nothing is drawn. With a target of 800 x 600, a
    // clip of 200 x 200 at (700, 500) leaves 100 x 100.
    return clip.Empty() ? all : clip.Intersection(all);
}

// Overwrites the pixels within the limits, alpha included, instead of blending over them.
void SdlCompositor::Clear(engine::Color color) {
    PixelRect r = Limits();
    if (r.Empty()) return;
    uint32_t px = Channel(color.a) << 24 | Channel(color.r) << 16 | Channel(color.g) << 8 | Channel(color.b);
    for (int y = r.y; y < r.Bottom(); ++y) {
        uint32_t* row = Row(y);
        std::fill(row + r.x, row + r.Right(), px);
    }
}

void SdlCompositor::Draw(const DrawCommand& c) {
    auto it = images.find(c.image);
    if (it == images.end() || c.tint.a <= 0 || c.radialFill <= 0) return;
    const Picture& p = it->second;
    Tint tint;
    if (!(c.tint == engine::Color::White())) {
        tint.none = false;
        // Scaled to 256 to suit the shift in Tinted. The colours below take the alpha in as well:
        // red 0.5 with alpha 0.5 gives a = 128 and r = 64.
        tint.a = static_cast<uint32_t>(std::lround(std::clamp(c.tint.a, 0.0f, 1.0f) * 256));
        tint.r = static_cast<uint32_t>(std::lround(std::clamp(c.tint.r * c.tint.a, 0.0f, 1.0f) * 256));
        tint.g = static_cast<uint32_t>(std::lround(std::clamp(c.tint.g * c.tint.a, 0.0f, 1.0f) * 256));
        tint.b = static_cast<uint32_t>(std::lround(std::clamp(c.tint.b * c.tint.a, 0.0f, 1.0f) * 256));
    }
    const engine::Affine& m = c.transform;
    // Only the scale and shear are tested. The offset may be fractional, as DrawCopy rounds it to
    // whole pixels.
    bool sameSize = std::fabs(m.b) < Epsilon && std::fabs(m.c) < Epsilon && std::fabs(m.a - 1) < Epsilon &&
                    std::fabs(m.d - 1) < Epsilon;
    // A partial pie needs an angle test for each pixel, so it is sampled even at its own size.
    if (sameSize && c.radialFill >= 1)
        DrawCopy(p, c, tint);
    else
        DrawSampled(p, c, tint);
}

void SdlCompositor::DrawCopy(const Picture& p, const DrawCommand& c, const Tint& tint) {
    // The region on whole image pixels, landing on whole target pixels.
    int sx = static_cast<int>(std::lround(c.region.u0 * p.width)), sy = static_cast<int>(std::lround(c.region.v0 * p.height));
    // The width is the difference of two rounded edges, not a rounded width, so regions that meet
    // at a fraction neither overlap nor leave a gap.
    int sw = static_cast<int>(std::lround(c.region.u1 * p.width)) - sx;
    int sh = static_cast<int>(std::lround(c.region.v1 * p.height)) - sy;
    sx = std::max(sx, 0);
    sy = std::max(sy, 0);
    sw = std::min(sw, p.width - sx);
    sh = std::min(sh, p.height - sy);
    if (sw <= 0 || sh <= 0) return;
    // The transform places the image's origin, so the region's own offset is added: a region
    // starting at pixel 32 with tx = 10 lands at 42.
    PixelRect dst{static_cast<int>(std::lround(c.transform.tx + sx)), static_cast<int>(std::lround(c.transform.ty + sy)),
                  sw, sh};
    PixelRect shown = dst.Intersection(Limits());
    if (shown.Empty()) return;
    // The image pixel under the first visible one. With sx = 32, dst.x = -5 and shown.x = 0,
    // reading starts at column 37.
    int offX = sx + shown.x - dst.x, offY = sy + shown.y - dst.y;
    // An opaque picture drawn as it is needs no blending: rows are copied.
    bool plain = p.opaque && tint.none;
    if (!tint.none) row.resize(static_cast<size_t>(shown.w));
    for (int y = 0; y < shown.h; ++y) {
        const uint32_t* in = &p.pixels[static_cast<size_t>(offY + y) * p.width + offX];
        uint32_t* out = Row(shown.y + y) + shown.x;
        if (plain) {
            std::memcpy(out, in, static_cast<size_t>(shown.w) * 4);
        } else if (tint.none) {
            OverRow(in, out, shown.w);
        } else {
            // Tinting goes into the scratch row first, so the stored picture stays as it is and
            // OverRow can still blend in groups.
            for (int x = 0; x < shown.w; ++x) row[x] = Tinted(in[x], tint.r, tint.g, tint.b, tint.a);
            OverRow(row.data(), out, shown.w);
        }
    }
}

// Expects shown to be clipped and not empty. Sample positions on x and y are independent here,
// which allows one column table for every row; a turned or sheared placement cannot use it.
void SdlCompositor::DrawStretched(const Picture& p, const PixelRect& shown, float sx, float ox, float sy, float oy,
                                  float u0, float u1, float v0, float v1, const Tint& tint, bool nearest) {
    // Where each column and each row of the box samples the image, worked
    // out once: the sample's first pixel, the next one and the weight of the
    // next, in 256ths.
    int minU = std::max(0, static_cast<int>(std::floor(u0))), maxU = std::min(p.width - 1, static_cast<int>(std::ceil(u1)) - 1);
    int minV = std::max(0, static_cast<int>(std::floor(v0))), maxV = std::min(p.height - 1, static_cast<int>(std::ceil(v1)) - 1);
    // Pixel centres lie at half coordinates, hence the 0.5. For q = 3.25 the position is 2.75,
    // giving pixels 2 and 3 with weight 192 for the second. At the upper bound both indices are hi
    // and the weight is 0, so nothing past the region is read. The bounds must satisfy lo <= hi.
    auto place = [](float q, int lo, int hi, int& i0, int& i1, uint32_t& w) {
        q = std::clamp(q - 0.5f, static_cast<float>(lo), static_cast<float>(hi));
        i0 = static_cast<int>(q);
        i1 = std::min(i0 + 1, hi);
        w = static_cast<uint32_t>((q - static_cast<float>(i0)) * 256);
    };
    columns.resize(static_cast<size_t>(shown.w));
    for (int x = 0; x < shown.w; ++x) {
        Column& col = columns[static_cast<size_t>(x)];
        // The added 0.5 takes the centre of the target pixel, not its left edge.
        place(sx * (static_cast<float>(shown.x + x) + 0.5f) + ox, minU, maxU, col.i0, col.i1, col.w);
    }
    row.resize(static_cast<size_t>(shown.w));
    for (int y = shown.y; y < shown.Bottom(); ++y) {
        int j0 = 0, j1 = 0;
        uint32_t wy = 0;
        place(sy * (static_cast<float>(y) + 0.5f) + oy, minV, maxV, j0, j1, wy);
        const uint32_t* r0 = &p.pixels[static_cast<size_t>(j0) * p.width];
        const uint32_t* r1 = &p.pixels[static_cast<size_t>(j1) * p.width];
        if (nearest) {
            // Something in motion: the nearest pixel, a quarter of the work.
            const uint32_t* r = wy < 128 ? r0 : r1;
            for (int x = 0; x < shown.w; ++x) {
                const Column& col = columns[static_cast<size_t>(x)];
                // The weight also tells which pixel is nearer: below 128 it is the first, from 128
                // on the second.
                uint32_t s = r[col.w < 128 ? col.i0 : col.i1];
                row[static_cast<size_t>(x)] = tint.none ? s : Tinted(s, tint.r, tint.g, tint.b, tint.a);
            }
        } else {
            for (int x = 0; x < shown.w; ++x) {
                const Column& col = columns[static_cast<size_t>(x)];
                // Blends along x in both image rows, then between the rows by wy. Working on
                // premultiplied values keeps the colour of transparent neighbours from bleeding
                // into edges.
                uint32_t s = Lerp(Lerp(r0[col.i0], r0[col.i1], col.w), Lerp(r1[col.i0], r1[col.i1], col.w), wy);
                row[static_cast<size_t>(x)] = tint.none ? s : Tinted(s, tint.r, tint.g, tint.b, tint.a);
            }
        }
        uint32_t* out = Row(y);
        OverRow(row.data(), out + shown.x, shown.w);
    }
}

void SdlCompositor::DrawSampled(const Picture& p, const DrawCommand& c, const Tint& tint) {
    const engine::Affine& m = c.transform;
    // The region in image pixels.
    float u0 = c.region.u0 * p.width, u1 = c.region.u1 * p.width;
    float v0 = c.region.v0 * p.height, v1 = c.region.v1 * p.height;
    if (u1 <= u0 || v1 <= v0) return;
    // Target pixels map back into the image through the inverse placement.
    double det = static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c;
    // A determinant near zero means the placement flattens the picture to a line or a point; there
    // is no inverse and nothing to show.
    if (std::fabs(det) < 1e-12) return;
    float ia = static_cast<float>(m.d / det), ic = static_cast<float>(-m.c / det);
    float ib = static_cast<float>(-m.b / det), id = static_cast<float>(m.a / det);
    // The inverse offset undoes the translation after scaling: at scale 2 with tx = 10, ia is 0.5
    // and itx is -5, so target x = 20 maps back to 5.
    float itx = -(ia * m.tx + ic * m.ty), ity = -(ib * m.tx + id * m.ty);

    PixelRect box;
    // Mirrored placements, with a negative a or d, do not count as upright and take the general
    // path below.
    bool upright = std::fabs(m.b) < Epsilon && std::fabs(m.c) < Epsilon && m.a > 0 && m.d > 0;
    if (upright) {
        // Both edges rounded to whole pixels: pieces that share an edge (the
        // halves of a wrapped background) then share its pixel. The region
        // is stretched exactly over that box.
        int left = static_cast<int>(std::lround(m.tx + m.a * u0)), right = static_cast<int>(std::lround(m.tx + m.a * u1));
        int top = static_cast<int>(std::lround(m.ty + m.d * v0)), bottom = static_cast<int>(std::lround(m.ty + m.d * v1));
        // A piece narrower than a pixel can round to no width at all and is then left out.
        if (right <= left || bottom <= top) return;
        box = {left, top, right - left, bottom - top};
        // Replaces the exact inverse by one that fits the rounded box. For a region from 0 to 100
        // over target columns 10 to 60, ia = 2 and itx = -20, so the centre 10.5 samples image
        // position 1.
        ia = (u1 - u0) / static_cast<float>(box.w);
        id = (v1 - v0) / static_cast<float>(box.h);
        ic = ib = 0;
        itx = u0 - ia * static_cast<float>(left);
        ity = v0 - id * static_cast<float>(top);
    } else {
        // A turned region is bounded by its four mapped corners, rounded outwards. Pixels of this
        // box that fall outside the region itself are dropped one by one in the loop.
        float xs[4] = {u0, u1, u1, u0}, ys[4] = {v0, v0, v1, v1};
        float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
        for (int i = 0; i < 4; ++i) {
            engine::Vec2 q = m.Apply({xs[i], ys[i]});
            minX = std::min(minX, q.x);
            maxX = std::max(maxX, q.x);
            minY = std::min(minY, q.y);
            maxY = std::max(maxY, q.y);
        }
        box = {static_cast<int>(std::floor(minX)), static_cast<int>(std::floor(minY)), 0, 0};
        box.w = static_cast<int>(std::ceil(maxX)) - box.x;
        box.h = static_cast<int>(std::ceil(maxY)) - box.y;
    }
    PixelRect shown = box.Intersection(Limits());
    if (shown.Empty()) return;

    // Samples stay inside the region's pixels.
    if (upright && c.radialFill >= 1) {
        DrawStretched(p, shown, ia, itx, id, ity, u0, u1, v0, v1, tint, c.moving);
        return;
    }
    // The last permitted pixel is the one containing the region's end: u1 = 32 gives 31, and 32.5
    // gives 32. Filtering thus never mixes in pixels from beside the region.
    const float minU = std::max(0.0f, std::floor(u0)), maxU = std::min(static_cast<float>(p.width - 1), std::ceil(u1) - 1);
    const float minV = std::max(0.0f, std::floor(v0)), maxV = std::min(static_cast<float>(p.height - 1), std::ceil(v1) - 1);
    const bool pie = c.radialFill < 1;
    const float sweep = c.radialFill * 2 * Pi;
    // The pie turns about the centre of the whole picture, not of the region.
    const float cx = p.width / 2.0f, cy = p.height / 2.0f;
    for (int y = shown.y; y < shown.Bottom(); ++y) {
        uint32_t* out = Row(y);
        float fy = static_cast<float>(y) + 0.5f;
        // The image point under the first pixel centre of the row, and the step along it.
        float qx = ia * (static_cast<float>(shown.x) + 0.5f) + ic * fy + itx;
        float qy = ib * (static_cast<float>(shown.x) + 0.5f) + id * fy + ity;
        for (int x = shown.x; x < shown.Right(); ++x, qx += ia, qy += ib) {
            // The half-open test gives a point exactly on a shared edge to one piece only. An
            // upright box already matches its region, and testing it could lose edge pixels to
            // rounding.
            if (!upright && (qx < u0 || qx >= u1 || qy < v0 || qy >= v1)) continue;
            if (pie) {
                // With y pointing down, these arguments put zero at the top and let the angle grow
                // clockwise. A point straight to the right gives Pi / 2, so a fill of 0.25 keeps
                // the upper right quarter. The angle is taken in image space, so the pie turns
                // with the picture.
                float angle = std::atan2(qx - cx, cy - qy);
                if (angle < 0) angle += 2 * Pi;
                if (angle > sweep) continue;
            }
            if (c.moving) {
                // Something in motion: the nearest pixel.
                int nx = std::clamp(static_cast<int>(qx), static_cast<int>(minU), static_cast<int>(maxU));
                // The clamp is needed even inside the box, as repeated addition of the step can
                // drift slightly past the edge.
                int ny = std::clamp(static_cast<int>(qy), static_cast<int>(minV), static_cast<int>(maxV));
                uint32_t s = p.pixels[static_cast<size_t>(ny) * p.width + nx];
                if (!tint.none) s = Tinted(s, tint.r, tint.g, tint.b, tint.a);
                out[x] = Over(s, out[x]);
                continue;
            }
            // The same sampling as in DrawStretched, but worked out for each pixel, because here
            // both image coordinates can change along a row.
            float sxf = std::clamp(qx - 0.5f, minU, maxU), syf = std::clamp(qy - 0.5f, minV, maxV);
            int ix = static_cast<int>(sxf), iy = static_cast<int>(syf);
            uint32_t tx = static_cast<uint32_t>((sxf - static_cast<float>(ix)) * 256);
            uint32_t ty = static_cast<uint32_t>((syf - static_cast<float>(iy)) * 256);
            int ix1 = std::min(ix + 1, static_cast<int>(maxU)), iy1 = std::min(iy + 1, static_cast<int>(maxV));
            const uint32_t* r0 = &p.pixels[static_cast<size_t>(iy) * p.width];
            const uint32_t* r1 = &p.pixels[static_cast<size_t>(iy1) * p.width];
            uint32_t s = Lerp(Lerp(r0[ix], r0[ix1], tx), Lerp(r1[ix], r1[ix1], tx), ty);
            if (!tint.none) s = Tinted(s, tint.r, tint.g, tint.b, tint.a);
            // Blended singly, since the skipped pixels leave gaps that a whole-row blend would
            // have to fill.
            out[x] = Over(s, out[x]);
        }
    }
}

}  // namespace desktop
