#pragma once
#include <string_view>

namespace engine::render {

class VectorCanvas;

// What each named picture looks like. The game supplies one; the drawing
// layer asks it to draw a picture into a fresh image whenever a picture is
// needed at a size not cached yet.
class ArtSource {
public:
    virtual ~ArtSource() = default;
    // Draws the picture filling the whole canvas (canvas.Width() x Height()
    // pixels). Returns false for a name it does not know; the drawing layer
    // then shows a labelled placeholder.
    virtual bool Draw(std::string_view sprite, VectorCanvas& canvas) const = 0;
};

// The stand-in for a picture nobody has drawn yet: a striped card with the
// picture's name on it, so a missing picture is obvious but breaks nothing.
void DrawPlaceholder(VectorCanvas& canvas, std::string_view sprite);

}  // namespace engine::render
