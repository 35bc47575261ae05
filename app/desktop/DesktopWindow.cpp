#include "app/desktop/DesktopWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace desktop {

namespace {
// The bars around the picture take the board's deep blue.
constexpr uint8_t BarR = 12, BarG = 44, BarB = 64;

// Copies a rectangle of the picture to the window. The picture's pixels are
// opaque and laid out as the window's usual 32-bit formats lay them out, so
// rows are copied as they are; SDL's blit would blend every pixel with the
// picture's alpha, at several times the cost.
void CopyRect(SDL_Surface* from, const SDL_Rect& r, SDL_Surface* to, int toX, int toY) {
    SDL_Rect src = r;
    SDL_Rect dst{toX, toY, r.w, r.h};
    // Keep both rectangles inside their surfaces.
    int cutL = std::max({0, -src.x, -dst.x}), cutT = std::max({0, -src.y, -dst.y});
    src.x += cutL, dst.x += cutL, src.w -= cutL, src.y += cutT, dst.y += cutT, src.h -= cutT;
    src.w = std::min({src.w, from->w - src.x, to->w - dst.x});
    src.h = std::min({src.h, from->h - src.y, to->h - dst.y});
    if (src.w <= 0 || src.h <= 0) return;
    Uint32 f = to->format->format;
    if (f != SDL_PIXELFORMAT_RGB888 && f != SDL_PIXELFORMAT_ARGB8888) {
        SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
        dst.w = src.w, dst.h = src.h;
        SDL_BlitSurface(from, &src, to, &dst);
        return;
    }
    bool locked = SDL_MUSTLOCK(to) && SDL_LockSurface(to) == 0;
    const auto* in = static_cast<const uint8_t*>(from->pixels) + static_cast<size_t>(src.y) * from->pitch + src.x * 4;
    auto* out = static_cast<uint8_t*>(to->pixels) + static_cast<size_t>(dst.y) * to->pitch + dst.x * 4;
    for (int y = 0; y < src.h; ++y) std::memcpy(out + static_cast<size_t>(y) * to->pitch,
                                                in + static_cast<size_t>(y) * from->pitch, static_cast<size_t>(src.w) * 4);
    if (locked) SDL_UnlockSurface(to);
}
}  // namespace

DesktopWindow::~DesktopWindow() {
    target.reset();
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
}

std::string DesktopWindow::RendererName() const {
    if (!renderer) return "window surface";
    SDL_RendererInfo info;
    return SDL_GetRendererInfo(renderer, &info) == 0 ? std::string("renderer ") + info.name : "renderer";
}

bool DesktopWindow::OpenRenderer() {
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
    return renderer != nullptr;
}

bool DesktopWindow::Open(const std::string& title, int w, int h, std::string& error) {
    window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        error = SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window, 180, 320);
    int units = 0, pixels = 0, unused = 0;
    SDL_GetWindowSize(window, &units, &unused);
    SDL_GetWindowSizeInPixels(window, &pixels, &unused);
    // SNAKES_WINDOW_RENDERER=1 takes the renderer's way on any screen (for trying it out).
    const char* force = std::getenv("SNAKES_WINDOW_RENDERER");
    bool useRenderer = pixels > units || (force && std::string(force) == "1");
    if (useRenderer && !OpenRenderer()) {
        error = SDL_GetError();
        return false;
    }
    if (!SyncSize() && !target) {
        error = std::string("cannot draw into the window: ") + SDL_GetError();
        return false;
    }
    return true;
}

bool DesktopWindow::DrawablePixels(int& w, int& h) {
    if (renderer) return SDL_GetRendererOutputSize(renderer, &w, &h) == 0;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return false;
    w = surface->w;
    h = surface->h;
    return true;
}

void DesktopWindow::ViewSize(int w, int h, int& vw, int& vh) {
    // The picture fills the window: the logical screen takes the window's
    // shape (see engine::render::Viewport), so no bars are left around it.
    vw = std::max(1, w);
    vh = std::max(1, h);
}

void DesktopWindow::DropPicture() {
    if (target && releasing) releasing();
    target.reset();
    shared = nullptr;
    sharedPixels = nullptr;
}

bool DesktopWindow::SyncSize(const std::function<void()>& releasing) {
    if (releasing) this->releasing = releasing;
    int pw = 0, ph = 0;
    if (!DrawablePixels(pw, ph)) {
        // SDL lets go of a window's old surface when it makes the new one,
        // even when that fails: a picture drawn into it must go too.
        if (shared) DropPicture();
        return false;
    }
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    windowW = std::max(1, ww);
    windowH = std::max(1, wh);
    pixelsW = std::max(1, pw);
    pixelsH = std::max(1, ph);
    int vw = 0, vh = 0;
    ViewSize(pixelsW, pixelsH, vw, vh);
    // Without a renderer the picture is drawn straight into the window's
    // surface where its 32-bit layout allows, so showing it copies nothing;
    // SDL makes a new surface whenever the window's size changes.
    SDL_Surface* surface = renderer ? nullptr : SDL_GetWindowSurface(window);
    bool direct = surface && (surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                              surface->format->format == SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* wanted = direct ? surface : nullptr;
    bool replace = !target || vw != viewW || vh != viewH || wanted != shared ||
                   (wanted && (wanted->w != sharedW || wanted->h != sharedH || wanted->pixels != sharedPixels));
    viewW = vw;
    viewH = vh;
    viewX = (pixelsW - viewW) / 2;
    viewY = (pixelsH - viewH) / 2;
    if (!replace) return false;
    // The old picture goes before the new one is made: two full-screen
    // pictures at once are costly on a large screen.
    DropPicture();
    shared = wanted;
    sharedPixels = wanted ? wanted->pixels : nullptr;
    sharedW = wanted ? wanted->w : 0;
    sharedH = wanted ? wanted->h : 0;
    if (wanted)
        target = std::make_unique<OffscreenTarget>(wanted, viewX, viewY, viewW, viewH);
    else
        target = std::make_unique<OffscreenTarget>(viewW, viewH);
    if (!target->Ok()) {
        target.reset();
        shared = nullptr;
        return false;
    }
    if (renderer) {
        if (texture) SDL_DestroyTexture(texture);
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, viewW, viewH);
        if (!texture) {
            target.reset();
            return false;
        }
    }
    return true;
}

SDL_Surface* DesktopWindow::CurrentSurface() {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (shared && (surface != shared || !surface || surface->pixels != sharedPixels || surface->w != sharedW ||
                   surface->h != sharedH)) {
        // The surface the picture lives in is gone: make a new picture
        // (letting go of what was made in the old one) before anything
        // draws again.
        SyncSize();
        return nullptr;
    }
    return surface;
}

void DesktopWindow::FillBars(SDL_Surface* surface) {
    Uint32 bar = SDL_MapRGB(surface->format, BarR, BarG, BarB);
    SDL_Rect bars[4] = {{0, 0, pixelsW, viewY},
                        {0, viewY + viewH, pixelsW, pixelsH - viewY - viewH},
                        {0, viewY, viewX, viewH},
                        {viewX + viewW, viewY, pixelsW - viewX - viewW, viewH}};
    for (const SDL_Rect& r : bars)
        if (r.w > 0 && r.h > 0) SDL_FillRect(surface, &r, bar);
}

void DesktopWindow::ShowTexture() {
    SDL_SetRenderDrawColor(renderer, BarR, BarG, BarB, 255);
    SDL_RenderClear(renderer);
    SDL_Rect dst{viewX, viewY, viewW, viewH};
    SDL_RenderCopy(renderer, texture, nullptr, &dst);
    SDL_RenderPresent(renderer);
}

void DesktopWindow::Present(const std::vector<engine::render::PixelRect>& changed) {
    if (!target || changed.empty()) return;
    if (renderer) {
        target->Compositor().Flush();
        SDL_Surface* s = target->Surface();
        for (const auto& r : changed) {
            SDL_Rect rect{r.x, r.y, r.w, r.h};
            const auto* p = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(r.y) * s->pitch + r.x * 4;
            SDL_UpdateTexture(texture, &rect, p, s->pitch);
        }
        ShowTexture();
        return;
    }
    SDL_Surface* surface = CurrentSurface();
    if (!surface || !target) return;  // changed belongs to a picture that is gone
    target->Compositor().Flush();
    std::vector<SDL_Rect> shown;
    shown.reserve(changed.size());
    for (const auto& r : changed) {
        if (!shared) CopyRect(target->Surface(), {r.x, r.y, r.w, r.h}, surface, r.x + viewX, r.y + viewY);
        shown.push_back({r.x + viewX, r.y + viewY, r.w, r.h});
    }
    SDL_UpdateWindowSurfaceRects(window, shown.data(), static_cast<int>(shown.size()));
}

void DesktopWindow::Refresh() {
    if (!target) return;
    if (renderer) {
        target->Compositor().Flush();
        SDL_UpdateTexture(texture, nullptr, target->Surface()->pixels, target->Surface()->pitch);
        ShowTexture();
        return;
    }
    SDL_Surface* surface = CurrentSurface();
    if (!surface || !target) return;
    target->Compositor().Flush();
    FillBars(surface);
    if (!shared) CopyRect(target->Surface(), {0, 0, viewW, viewH}, surface, viewX, viewY);
    SDL_UpdateWindowSurface(window);
}

bool DesktopWindow::SavePng(const std::string& path, std::string& error) {
    if (!target) {
        error = "the window shows no picture";
        return false;
    }
    target->Compositor().Flush();
    if (!renderer) {
        // What the window really shows.
        SDL_Surface* surface = CurrentSurface();
        if (!surface || !target) {
            error = "the window has no picture to show yet";
            return false;
        }
        return WriteSurfacePng(surface, path, error);
    }
    // A renderer's output cannot be read back reliably once shown: the
    // same picture and bars, put together in memory.
    SDL_Surface* shown = SDL_CreateRGBSurfaceWithFormat(0, pixelsW, pixelsH, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!shown) {
        error = SDL_GetError();
        return false;
    }
    SDL_FillRect(shown, nullptr, SDL_MapRGB(shown->format, BarR, BarG, BarB));
    CopyRect(target->Surface(), {0, 0, viewW, viewH}, shown, viewX, viewY);
    bool ok = WriteSurfacePng(shown, path, error);
    SDL_FreeSurface(shown);
    return ok;
}

bool DesktopWindow::WindowToTarget(float x, float y, engine::Vec2& out) const {
    float px = x * pixelsW / static_cast<float>(windowW);
    float py = y * pixelsH / static_cast<float>(windowH);
    out = {px - viewX, py - viewY};
    return out.x >= 0 && out.y >= 0 && out.x < viewW && out.y < viewH;
}

bool DesktopWindow::TouchToTarget(float fx, float fy, engine::Vec2& out) const {
    out = {fx * pixelsW - viewX, fy * pixelsH - viewY};
    return out.x >= 0 && out.y >= 0 && out.x < viewW && out.y < viewH;
}

}  // namespace desktop
