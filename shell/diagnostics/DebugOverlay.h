#pragma once
// The debug overlay as the first scene places it: an object "DebugTool" with its own canvas above the
// game's screens, the DebugTool component, the child "FPS" (a dark panel with the text label and the
// four quality buttons "FPS/Buttons/Quality", "Lights", "AntiAliasing", "Texture", bound to
// OnClickChange(0..3)) and the tester's switch. It survives scene changes, so it starts long before the
// update screen, whose start fills in its info text, and it stays over the game's lobby.
#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Math.h"

namespace Redizad {

// The tester's switch of the debug overlay: in test builds (the configuration's IS_TEST_APP) a small
// "Debug" button in the immediate-mode GUI pass, at the bottom left beside the log viewer's button,
// that shows or hides the "FPS" child of the DebugTool on the same object. Other builds draw nothing,
// so the overlay cannot be opened there.
class DebugToolSwitch final : public platform::Component {
public:
    // The button's area on a screen of that size (top-left origin).
    static platform::Rect Area(float screenWidth, float screenHeight);

    void OnGui() override;
};

// Builds the overlay's object tree (above) at the scene's root; nullptr when a component type is not
// registered (RegisterDiagnosticsTypes and the UI toolkit's types must be).
platform::SceneObject* PlaceDebugOverlay(platform::Engine& engine);

// Builds the on-screen log's object "ScreenLogPrinter" at the scene's root: its own canvas (order 31,
// not seen by pointer raycasts), the ScreenLogPrinter and its label "Text" over the upper part of the
// screen; nullptr when a component type is not registered.
platform::SceneObject* PlaceScreenLog(platform::Engine& engine);

}  // namespace Redizad
