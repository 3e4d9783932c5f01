#pragma once
// Reading pictures of the sample update screen: the colours of its parts and where they are drawn,
// for pictures rendered in the test and for screenshots the desktop host saves.
#include <algorithm>
#include <cstdlib>

#include "platform/engine/SceneObject.h"
#include "platform/render/FrameBuffer.h"
#include "platform/ui/UiRect.h"

namespace screentest {

using platform::render::Rgba;

// The bar's fill colours (yellow to orange) and nothing else on the screen.
inline bool IsFill(Rgba p) { return p.r > 200 && p.g > 120 && p.b < 150 && p.r > p.b + 100; }
inline bool IsGreenButton(Rgba p) { return p.g > 130 && p.g > p.r + 40 && p.g > p.b + 40; }
inline bool IsGreyButton(Rgba p) { return p.r > 110 && p.r < 200 && std::abs(p.r - p.g) < 20 && p.b > p.r; }
// Light text on the screen's dark background.
inline bool IsLightText(Rgba p) { return p.r > 200 && p.g > 200 && p.b > 180; }

// The rightmost fill pixel on rows a little above and below the bar's middle (the glow's bright
// core and the particles lie on the middle), as a screen x; -1 when there is no fill.
inline float FillEdge(const platform::render::FrameBuffer& frame, const platform::ui::UiRect& bar) {
    const auto c = bar.WorldCorners();
    const float mid = (c[0].y + c[1].y) / 2;
    const float quarter = (c[1].y - c[0].y) / 4;
    float edge = -1;
    for (float y : {mid - quarter, mid + quarter}) {
        for (int x = static_cast<int>(c[0].x); x <= static_cast<int>(c[2].x); ++x) {
            if (IsFill(frame.AtScreen(static_cast<float>(x), y))) edge = std::max(edge, static_cast<float>(x));
        }
    }
    return edge;
}

// Whether any pixel inside the element (a 2-pixel margin left out) passes `test`.
inline bool AnyPixel(const platform::render::FrameBuffer& frame, const platform::SceneObject* o, bool (*test)(Rgba)) {
    const auto c = platform::ui::RectOf(*o)->WorldCorners();
    for (int y = static_cast<int>(c[0].y) + 2; y < static_cast<int>(c[1].y) - 2; y += 2) {
        for (int x = static_cast<int>(c[0].x) + 2; x < static_cast<int>(c[2].x) - 2; x += 2) {
            if (test(frame.AtScreen(static_cast<float>(x), static_cast<float>(y)))) return true;
        }
    }
    return false;
}

}  // namespace screentest
