#pragma once
namespace Redizad {
// Registers "Redizad.VersionUpdater" (fields: appLanTextAsset) with the component type registry.
void RegisterUpdateTypes();
}  // namespace Redizad
