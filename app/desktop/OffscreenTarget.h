#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "app/desktop/SdlCompositor.h"

struct SDL_Surface;

namespace desktop {

// A picture in memory that the compositor draws into: what the window shows
// is copied from here, and screenshots and tests read it.
class OffscreenTarget {
public:
    // Makes a width x height target; check Ok().
    OffscreenTarget(int width, int height);
    // Draws straight into a rectangle of a surface kept by someone else (a
    // window's own), which must outlive the target.
    OffscreenTarget(SDL_Surface* shared, int x, int y, int width, int height);
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    bool Ok() const { return compositor != nullptr; }
    const std::string& Error() const { return error; }
    int Width() const { return width; }
    int Height() const { return height; }
    SdlCompositor& Compositor() { return *compositor; }
    // The picture's own surface; null when it draws into a shared one.
    SDL_Surface* Surface() const { return owned ? surface : nullptr; }

    // 0xAARRGGBB of one pixel (0 outside).
    uint32_t Pixel(int x, int y) const;
    // Writes the picture as PNG; false with a reason in error.
    bool SavePng(const std::string& path, std::string& error) const;

private:
    int width, height;
    int x0 = 0, y0 = 0;  // of the picture in its surface
    bool owned = true;
    SDL_Surface* surface = nullptr;
    std::unique_ptr<SdlCompositor> compositor;
    std::string error;
};

// Writes a surface of any pixel format as an opaque PNG; false with a reason
// in error.
bool WriteSurfacePng(SDL_Surface* surface, const std::string& path, std::string& error);

}  // namespace desktop
