#pragma once
#include <memory>
#include <string>
#include <vector>

#include "app/desktop/OffscreenTarget.h"
#include "engine/Math.h"
#include "engine/render/Geometry.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace desktop {

// The game's window: portrait, resizable, letterboxed. The frame is
// composited in memory at the window's real pixel size (sharp on high-DPI
// screens, where the drawable is larger than the window), and only the
// changed rectangles are uploaded before the frame is shown.
class DesktopWindow {
public:
    DesktopWindow() = default;
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Needs SDL's video subsystem; false with a reason in error.
    bool Open(const std::string& title, int width, int height, std::string& error);

    // Matches the picture to the window's current drawable size; true when
    // it changed (everything must then be drawn again).
    bool SyncSize();
    OffscreenTarget& Target() { return *target; }
    // Shows the frame, uploading only the rectangles that changed.
    void Present(const std::vector<engine::render::PixelRect>& changed);
    // Shows the last frame again (after the window was uncovered).
    void Refresh();

    // A point in window coordinates (SDL's mouse units) as a pixel of the
    // composited picture; false on the letterbox bars.
    bool WindowToTarget(float x, float y, engine::Vec2& out) const;
    // The same for a touch, given in fractions of the window.
    bool TouchToTarget(float fx, float fy, engine::Vec2& out) const;

    SDL_Window* Window() const { return window; }
    const std::string& RendererName() const { return rendererName; }

private:
    void Show();

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::unique_ptr<OffscreenTarget> target;
    int drawableW = 0, drawableH = 0;
    int windowW = 0, windowH = 0;
    int viewX = 0, viewY = 0, viewW = 0, viewH = 0;  // the picture's place in the drawable
    std::string rendererName;
};

}  // namespace desktop
