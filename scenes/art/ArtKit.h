#pragma once
#include <string_view>

#include "engine/Math.h"
#include "engine/render/Paint.h"
#include "engine/render/VectorCanvas.h"

// Shared pieces of the game's look: the palette and the few shapes every
// picture is made of (soft shadows, glossy bodies, stars).
namespace art {

using engine::Color;
using engine::render::Paint;
using engine::render::VectorCanvas;

constexpr float Pi = 3.14159265358979f;

// 0xRRGGBB
Color Hex(unsigned rgb, float alpha = 1);
Color Mix(Color a, Color b, float t);
Color Lighter(Color c, float t);
Color Darker(Color c, float t);
Color WithAlpha(Color c, float a);

namespace palette {
inline const Color Ink = Hex(0x2B2440);
inline const Color Cream = Hex(0xFFF8E8);
inline const Color Paper = Hex(0xFFF3D6);
inline const Color Sun = Hex(0xFFC930);
inline const Color Orange = Hex(0xFF9A1F);
inline const Color Ember = Hex(0xD9640B);
inline const Color Grass = Hex(0x45B649);
inline const Color Leaf = Hex(0x2E8B3E);
inline const Color Sky = Hex(0x4FC3F7);
inline const Color Ocean = Hex(0x1A78C2);
inline const Color Night = Hex(0x16334F);
inline const Color Coral = Hex(0xF0544F);
inline const Color Berry = Hex(0xB5338A);
inline const Color Violet = Hex(0x7B4FD6);
inline const Color Wood = Hex(0xC98A4B);
}  // namespace palette

float Width(const VectorCanvas& c);
float Height(const VectorCanvas& c);

// A vertical gradient from top colour at y0 to bottom colour at y1.
Paint Vertical(float y0, float y1, Color top, Color bottom);
Paint Vertical3(float y0, float y1, Color top, Color middle, Color bottom);

// Scales the canvas so a box of designW x designH fits whole and centred;
// painters then draw in that design box. Returns the scale.
float FitDesign(VectorCanvas& c, float designW, float designH);

// A soft shadow beneath a rounded rectangle, in widening translucent layers.
void SoftShadow(VectorCanvas& c, float x, float y, float w, float h, float r, float spread, Color colour);
// A rounded body with a top-to-bottom gradient, a darker lip along its
// bottom and a glossy highlight across its top half.
void GlossyRoundRect(VectorCanvas& c, float x, float y, float w, float h, float r, Color base);
// A glossy ball: radial shading, a rim and a highlight.
void GlossyBall(VectorCanvas& c, float cx, float cy, float radius, Color base);
void StarPath(VectorCanvas& c, float cx, float cy, float outer, float inner, int points, float turn = 0);
void Sparkle(VectorCanvas& c, float cx, float cy, float size, Color colour);

}  // namespace art
