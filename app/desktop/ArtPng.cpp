/*
 * Draws a named picture onto a fresh, transparent image surface and saves it as a PNG, turning
 * each failure into a message in error; an unknown name writes no file.
 */
#include "app/desktop/ArtPng.h"

#include <cairo.h>

#include "app/desktop/CairoCanvas.h"
#include "engine/render/ArtSource.h"

namespace desktop {

bool WriteArtPng(const engine::render::ArtSource& art, const std::string& sprite, int width, int height,
                 const std::string& path, std::string& error) {
    if (width < 1 || height < 1) {
        error = "picture size out of range";
        return false;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    bool known;
    {
        // The inner scope ends the canvas, and with it its Cairo context, before the surface is
        // written and destroyed.
        CairoCanvas canvas(surface);
        known = art.Draw(sprite, canvas);
    }
    if (!known) {
        cairo_surface_destroy(surface);
        error = "no picture named '" + sprite + "'";
        return false;
    }
    cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = "cannot write " + path + ": " + cairo_status_to_string(status);
        return false;
    }
    return true;
}

}  // namespace desktop
