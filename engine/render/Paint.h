#pragma once
#include <vector>

#include "engine/Math.h"

namespace engine::render {

// How a shape or a text is filled or stroked: one colour or a gradient.
// Gradient coordinates are in the canvas's user space at the time of the
// fill, as both Cairo and a browser canvas take them.
struct Paint {
    enum class Kind { Solid, Linear, Radial };
    struct Stop {
        float offset;  // 0..1 along the gradient
        Color color;
    };

    Kind kind = Kind::Solid;
    Color color = Color::White();
    Vec2 from, to;              // linear: start and end points; radial: inner and outer centres
    float fromRadius = 0, toRadius = 0;
    std::vector<Stop> stops;

    static Paint Solid(Color c) {
        Paint p;
        p.color = c;
        return p;
    }
    static Paint Linear(Vec2 from, Vec2 to, std::vector<Stop> stops) {
        Paint p;
        p.kind = Kind::Linear;
        p.from = from;
        p.to = to;
        p.stops = std::move(stops);
        return p;
    }
    static Paint Radial(Vec2 centre, float radius, std::vector<Stop> stops) {
        return Radial(centre, 0, centre, radius, std::move(stops));
    }
    static Paint Radial(Vec2 inner, float innerRadius, Vec2 outer, float outerRadius, std::vector<Stop> stops) {
        Paint p;
        p.kind = Kind::Radial;
        p.from = inner;
        p.fromRadius = innerRadius;
        p.to = outer;
        p.toRadius = outerRadius;
        p.stops = std::move(stops);
        return p;
    }
};

// The game uses one friendly sans-serif face; a font is its size in canvas
// pixels (the em height) and its weight.
struct Font {
    float size = 32;
    bool bold = false;
};

struct TextMetrics {
    float width = 0;
    float ascent = 0;   // above the baseline
    float descent = 0;  // below the baseline, positive
    float Height() const { return ascent + descent; }
};

}  // namespace engine::render
