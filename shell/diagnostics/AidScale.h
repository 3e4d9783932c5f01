#pragma once
// The testers' aids (the log viewer's switch and buttons, the debug overlay's switch, the screenshot
// tool's controls) are drawn in screen pixels. Their sizes are given for a 432 x 768 view and grow with
// the screen, so that on a dense phone screen a label keeps at least 11 px of letter height at that view
// instead of shrinking to dots.
#include <algorithm>

namespace Redizad {

// Screen pixels per unit of the 432 x 768 view (never below 1).
inline float AidScale(float screenWidth, float screenHeight) {
    return std::max(1.0f, std::min(screenWidth / 432.0f, screenHeight / 768.0f));
}

// In units of that view: the aids' font (capital letters about 11 px tall), a button's height, the gap
// between buttons and screen edges, and the width of each of the two switches at the bottom left (Log,
// then Debug).
inline constexpr float kAidFontSize = 15;
inline constexpr float kAidButtonHeight = 26;
inline constexpr float kAidMargin = 4;
inline constexpr float kAidSwitchWidth = 60;

}  // namespace Redizad
