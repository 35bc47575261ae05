#include "app/desktop/DesktopWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace desktop {

DesktopWindow::~DesktopWindow() {
    target.reset();
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
}

bool DesktopWindow::Open(const std::string& title, int w, int h, std::string& error) {
    window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        error = SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window, 180, 320);
    // Vsync paces the loop where the display offers it; the loop also caps
    // its own rate for displays that do not.
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) {
        error = SDL_GetError();
        return false;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0) rendererName = info.name;
    if (!SyncSize()) {
        if (!target) {
            error = "cannot make the frame buffer";
            return false;
        }
    }
    return true;
}

bool DesktopWindow::SyncSize() {
    int dw = 0, dh = 0, ww = 0, wh = 0;
    SDL_GetRendererOutputSize(renderer, &dw, &dh);
    SDL_GetWindowSize(window, &ww, &wh);
    windowW = std::max(1, ww);
    windowH = std::max(1, wh);
    if (target && dw == drawableW && dh == drawableH) return false;
    drawableW = std::max(1, dw);
    drawableH = std::max(1, dh);
    // The portrait picture, as large as fits whole, centred.
    float scale = std::min(drawableW / 1080.0f, drawableH / 1920.0f);
    viewW = std::max(1, static_cast<int>(std::lround(1080 * scale)));
    viewH = std::max(1, static_cast<int>(std::lround(1920 * scale)));
    viewX = (drawableW - viewW) / 2;
    viewY = (drawableH - viewH) / 2;
    target.reset();
    if (texture) SDL_DestroyTexture(texture);
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, viewW, viewH);
    target = std::make_unique<OffscreenTarget>(viewW, viewH);
    if (!target->Ok() || !texture) {
        target.reset();
        return false;
    }
    return true;
}

void DesktopWindow::Present(const std::vector<engine::render::PixelRect>& changed) {
    if (!target || !texture) return;
    if (changed.empty()) return;
    SDL_Surface* s = target->Surface();
    for (const auto& r : changed) {
        SDL_Rect rect{r.x, r.y, r.w, r.h};
        const auto* pixels = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(r.y) * s->pitch + r.x * 4;
        SDL_UpdateTexture(texture, &rect, pixels, s->pitch);
    }
    Show();
}

void DesktopWindow::Refresh() {
    if (!target || !texture) return;
    SDL_Surface* s = target->Surface();
    SDL_UpdateTexture(texture, nullptr, s->pixels, s->pitch);
    Show();
}

void DesktopWindow::Show() {
    // The bars around the picture take the board's deep blue.
    SDL_SetRenderDrawColor(renderer, 12, 44, 64, 255);
    SDL_RenderClear(renderer);
    SDL_Rect dst{viewX, viewY, viewW, viewH};
    SDL_RenderCopy(renderer, texture, nullptr, &dst);
    SDL_RenderPresent(renderer);
}

bool DesktopWindow::WindowToTarget(float x, float y, engine::Vec2& out) const {
    float px = x * drawableW / static_cast<float>(windowW);
    float py = y * drawableH / static_cast<float>(windowH);
    out = {px - viewX, py - viewY};
    return out.x >= 0 && out.y >= 0 && out.x < viewW && out.y < viewH;
}

bool DesktopWindow::TouchToTarget(float fx, float fy, engine::Vec2& out) const {
    out = {fx * drawableW - viewX, fy * drawableH - viewY};
    return out.x >= 0 && out.y >= 0 && out.x < viewW && out.y < viewH;
}

}  // namespace desktop
