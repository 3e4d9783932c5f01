#pragma once
// Registers the component types of every UI component family for templates (docs/ui-components.md).
// Call once at start-up, after the toolkit's and the media layer's types; calling again is harmless.
namespace Redizad {

void RegisterUiComponentTypes();

}  // namespace Redizad
