#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/desktop/OffscreenTarget.h"
#include "engine/Math.h"
#include "engine/render/Geometry.h"

struct SDL_Window;
struct SDL_Surface;
struct SDL_Renderer;
struct SDL_Texture;

namespace desktop {

// The game's window: portrait, resizable, letterboxed. The frame is
// composited in memory at the window's real pixel size, and only the
// rectangles that changed are copied to the window and shown, so a frame
// that changes little costs little to show, with or without a graphics
// card. Where the window has more pixels than its size in units (a scaled
// high-DPI screen), the frame goes through SDL's renderer at the full
// pixel size instead, so it stays sharp.
class DesktopWindow {
public:
    DesktopWindow() = default;
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Needs SDL's video subsystem; false with a reason in error.
    bool Open(const std::string& title, int width, int height, std::string& error);

    // Matches the picture to the window's current size and pixel density;
    // true when it was replaced (everything must then be drawn again). Just
    // before an old picture goes, releasing is called (given once, it is
    // kept for later replacements): whatever was made in the picture's
    // compositor (a renderer's cached images) must be let go of there. The
    // window may also replace its picture by itself, when the surface it is
    // drawn into went away with a change of size.
    bool SyncSize(const std::function<void()>& releasing = {});
    bool HasTarget() const { return target != nullptr; }
    OffscreenTarget& Target() { return *target; }
    // Shows the frame: copies the changed rectangles to the window.
    void Present(const std::vector<engine::render::PixelRect>& changed);
    // Shows the whole last frame again (after the window was uncovered or
    // resized), with the bars around it.
    void Refresh();
    // Writes what the window shows, bars included, as a PNG.
    bool SavePng(const std::string& path, std::string& error);

    // A point in window coordinates (SDL's mouse units) as a pixel of the
    // composited picture; false on the letterbox bars.
    bool WindowToTarget(float x, float y, engine::Vec2& out) const;
    // The same for a touch, given in fractions of the window.
    bool TouchToTarget(float fx, float fy, engine::Vec2& out) const;

    SDL_Window* Window() const { return window; }
    std::string RendererName() const;

private:
    bool OpenRenderer();
    void ShowTexture();
    // The window's surface, after making sure the picture still lives in
    // it; null when the picture had to be replaced.
    SDL_Surface* CurrentSurface();
    // Lets the game release what it made in the picture, then drops it.
    void DropPicture();
    void FillBars(SDL_Surface* surface);
    // The window's size in pixels as drawn into; false when unknown.
    bool DrawablePixels(int& w, int& h);
    // The picture's size for a window of w x h pixels.
    static void ViewSize(int w, int h, int& viewW, int& viewH);

    SDL_Window* window = nullptr;
    // Only on scaled high-DPI screens.
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::unique_ptr<OffscreenTarget> target;
    std::function<void()> releasing;
    // The window surface the picture is drawn into; null when it has a surface of its own.
    SDL_Surface* shared = nullptr;
    // What the picture was made over: SDL may make the new surface at the
    // address of the old one, so the pointer alone does not tell them apart.
    void* sharedPixels = nullptr;
    int sharedW = 0, sharedH = 0;
    int pixelsW = 0, pixelsH = 0;  // of the window's surface
    int windowW = 0, windowH = 0;  // in SDL's window units
    int viewX = 0, viewY = 0, viewW = 0, viewH = 0;  // the picture's place in the window
};

}  // namespace desktop
