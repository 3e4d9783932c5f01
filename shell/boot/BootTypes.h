#pragma once
// Registers the boot components with the component type registry, so scenes and templates can name
// them ("Redizad.Starter", "EnterpointSelecter", "Redizad.PlatformGobDestroy",
// "Redizad.LocalizationLanguage"). The host calls it once before the first scene; the update screen
// finds the selector by that name at the hand-over.
namespace Redizad {

void RegisterBootTypes();

}  // namespace Redizad
