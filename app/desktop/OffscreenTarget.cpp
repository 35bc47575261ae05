/*
 * Gives a compositor a surface to draw on, either one allocated here or a rectangle of one lent by
 * the caller. A constructor that fails leaves no compositor and a reason in error, and this is
 * what Ok() reports. Pixel and SavePng flush the compositor before reading, so pending drawing
 * shows in the result. Saving ends in WriteSurfacePng, which lends the pixels to Cairo.
 */
#include "app/desktop/OffscreenTarget.h"

#include <SDL.h>
#include <cairo.h>

namespace desktop {

OffscreenTarget::OffscreenTarget(int w, int h) : width(w), height(h) {
    if (w < 1 || h < 1 || w > 16384 || h > 16384) {
        error = "target size out of range";
        return;
    }
    surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) {
        error = SDL_GetError();
        return;
    }
    compositor = std::make_unique<SdlCompositor>(surface, 0, 0, w, h);
}

OffscreenTarget::OffscreenTarget(SDL_Surface* shared, int x, int y, int w, int h)
    : width(w), height(h), x0(x), y0(y), owned(false), surface(shared) {
    // Pixel and SavePng step four bytes per pixel, so other depths are refused here. A rectangle
    // at x 700 with w 200 ends at 900 and does not fit a surface 800 wide.
    if (!shared || shared->format->BytesPerPixel != 4 || w < 1 || h < 1 || x < 0 || y < 0 || x + w > shared->w ||
        y + h > shared->h) {
        error = "the picture does not fit its surface";
        // With no surface, Pixel returns 0 and SavePng answers "no picture".
        surface = nullptr;
        return;
    }
    compositor = std::make_unique<SdlCompositor>(surface, x, y, w, h);
}

OffscreenTarget::~OffscreenTarget() {
    // The compositor was built on the surface, so it must go first; left to member destruction, it
    // would outlive the free below.
    compositor.reset();
    if (surface && owned) SDL_FreeSurface(surface);
}

uint32_t OffscreenTarget::Pixel(int x, int y) const {
    if (!surface || x < 0 || y < 0 || x >= width || y >= height) return 0;
    if (compositor) compositor->Flush();
    // Rows are pitch bytes apart, which may exceed width * 4. With x0 10 and y0 20, pixel (3, 5)
    // is read from row 25, column 13.
    const auto* row = static_cast<const uint8_t*>(surface->pixels) + static_cast<size_t>(y + y0) * surface->pitch;
    return reinterpret_cast<const uint32_t*>(row)[x + x0];
}

bool OffscreenTarget::SavePng(const std::string& path, std::string& why) const {
    if (!surface) {
        why = "no picture";
        return false;
    }
    if (compositor) compositor->Flush();
    if (owned) return WriteSurfacePng(surface, path, why);
    // The picture's rectangle of the shared surface, seen as a surface of its own.
    SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(
        static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(y0) * surface->pitch + static_cast<size_t>(x0) * 4,
        width, height, 32, surface->pitch, surface->format->format);
    if (!view) {
        why = SDL_GetError();
        return false;
    }
    bool ok = WriteSurfacePng(view, path, why);
    // Frees the view alone; its pixels belong to the shared surface.
    SDL_FreeSurface(view);
    return ok;
}

bool WriteSurfacePng(SDL_Surface* surface, const std::string& path, std::string& why) {
    // 32-bit pixels with red, green and blue from high to low are laid out
    // as Cairo's RGB24 (opaque); anything else is converted first.
    SDL_Surface* converted = nullptr;
    SDL_PixelFormatEnum f = static_cast<SDL_PixelFormatEnum>(surface->format->format);
    if (f != SDL_PIXELFORMAT_ARGB8888 && f != SDL_PIXELFORMAT_RGB888) {
        converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
        if (!converted) {
            why = std::string("cannot convert the picture: ") + SDL_GetError();
            return false;
        }
        surface = converted;
    }
    bool locked = SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) == 0;
    cairo_surface_t* image = cairo_image_surface_create_for_data(static_cast<unsigned char*>(surface->pixels),
                                                                 CAIRO_FORMAT_RGB24, surface->w, surface->h,
                                                                 surface->pitch);
    cairo_status_t status = cairo_surface_write_to_png(image, path.c_str());
    // Cairo used the pixels in place, so its image goes before the surface is unlocked or the
    // converted copy freed.
    cairo_surface_destroy(image);
    if (locked) SDL_UnlockSurface(surface);
    if (converted) SDL_FreeSurface(converted);
    if (status != CAIRO_STATUS_SUCCESS) {
        why = std::string("cannot write ") + path + ": " + cairo_status_to_string(status);
        return false;
    }
    return true;
}

}  // namespace desktop
