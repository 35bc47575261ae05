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
    renderer = SDL_CreateSoftwareRenderer(surface);
    if (!renderer) {
        error = SDL_GetError();
        return;
    }
    compositor = std::make_unique<SdlCompositor>(renderer, w, h);
}

OffscreenTarget::~OffscreenTarget() {
    compositor.reset();  // its textures belong to the renderer
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
}

uint32_t OffscreenTarget::Pixel(int x, int y) const {
    if (!surface || x < 0 || y < 0 || x >= width || y >= height) return 0;
    if (compositor) compositor->Flush();
    const auto* row = static_cast<const uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
    return reinterpret_cast<const uint32_t*>(row)[x];
}

bool OffscreenTarget::SavePng(const std::string& path, std::string& why) const {
    if (!surface) {
        why = "no picture";
        return false;
    }
    if (compositor) compositor->Flush();
    // The surface's 32-bit pixels are laid out as Cairo's RGB24 (opaque).
    cairo_surface_t* image = cairo_image_surface_create_for_data(static_cast<unsigned char*>(surface->pixels),
                                                                 CAIRO_FORMAT_RGB24, width, height, surface->pitch);
    cairo_status_t status = cairo_surface_write_to_png(image, path.c_str());
    cairo_surface_destroy(image);
    if (status != CAIRO_STATUS_SUCCESS) {
        why = std::string("cannot write ") + path + ": " + cairo_status_to_string(status);
        return false;
    }
    return true;
}

}  // namespace desktop
