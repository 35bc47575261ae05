#pragma once
#include <string>

namespace engine::render {
class ArtSource;
}

namespace desktop {

// Draws one named picture into a PNG with a transparent background (the
// application icon is made this way at build time).
bool WriteArtPng(const engine::render::ArtSource& art, const std::string& sprite, int width, int height,
                 const std::string& path, std::string& error);

}  // namespace desktop
