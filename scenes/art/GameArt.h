#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/render/ArtSource.h"

// The game's pictures, all drawn with vectors by the game itself: board,
// tokens, die, snakes, ladders, panels, buttons, icons. Each picture is a
// function of its name that fills whatever canvas it is given; the drawing
// layer calls it once per size and caches the result.
class GameArt : public engine::render::ArtSource {
public:
    using Painter = std::function<void(engine::render::VectorCanvas&)>;

    GameArt();
    bool Draw(std::string_view sprite, engine::render::VectorCanvas& canvas) const override;
    bool Knows(std::string_view sprite) const;
    // Every name with a picture, for tools and tests.
    std::vector<std::string> Names() const;

    void Add(std::string name, Painter painter);
    // Names made of a family and a number or colour ("dice/face3",
    // "token/red") are drawn by one painter that reads the rest of the name.
    using FamilyPainter = std::function<bool(std::string_view rest, engine::render::VectorCanvas&)>;
    void AddFamily(std::string prefix, FamilyPainter painter);

private:
    std::unordered_map<std::string, Painter> painters;
    std::vector<std::pair<std::string, FamilyPainter>> families;
};
