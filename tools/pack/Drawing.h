#pragma once
// Generated art and sound: images drawn from a small list of shape operations, and short tones.
// Both are pure functions of their description, so a release packs to the same bytes every time.
#include <string>

#include "platform/json/Json.h"

namespace Redizad::Pack {

// Draws {"width", "height", "ops": [...]} and returns PNG bytes. Operations (colours "#RRGGBB" or
// "#RRGGBBAA"; rectangles [x, y, w, h]):
//   {"op": "fill", "color"}                                  the whole image
//   {"op": "rect", "rect", "color", "radius"?}               filled, optionally rounded
//   {"op": "gradient", "rect", "from", "to", "vertical"?, "radius"?}
//   {"op": "stroke", "rect", "color", "width"?, "radius"?}
//   {"op": "circle", "center": [x, y], "r", "color"}
//   {"op": "ring", "center", "r", "width", "color", "start"?, "end"?}   arc in degrees
//   {"op": "text", "pos": [x, y], "size", "color", "text", "bold"?, "align"?: "left"|"center"}
// Throws std::runtime_error on a malformed description.
std::string DrawPng(const platform::Json& source);

// Renders {"frequency", "durationMs", "sampleRate"?, "volume"?} as a 16-bit mono WAV with a decaying
// envelope (a button click or a chime).
std::string ToneWav(const platform::Json& source);

// Composes several drawings on one page. Returns the page PNG and each sprite's rectangle.
struct AtlasSprite {
    std::string name;
    int x = 0, y = 0, w = 0, h = 0;
};
struct AtlasPage {
    std::string png;
    std::vector<AtlasSprite> sprites;
};
// sprites: name -> drawing (as for DrawPng), laid out in name order on shelves at most maxWidth wide.
AtlasPage DrawAtlas(const platform::Json& sprites, int padding, int maxWidth);

}  // namespace Redizad::Pack
