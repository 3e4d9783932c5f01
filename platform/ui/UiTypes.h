#pragma once
// Registers the UI toolkit's component types with the component type registry ("UI.Rect",
// "UI.Image", ...), so stored templates can build screens. Call once before instantiating templates;
// calling again is harmless. docs/ui-components.md lists the names and fields.
namespace platform::ui {
void RegisterUiTypes();
}
