#pragma once
// The decorative map scene's component types for templates (see DecorTypes.cpp for their fields).
namespace Redizad {

// Registers "CarAnimation", "CloudAnim", "UnlitTextureScrollXY", "AutoDisableSkinnedMesh",
// "NavBlocker", "AutoDestroySelf", "RangeDefinition", "RandomStar.StarRandomer",
// "CameraAroundTarget" and "Devp.CameraManualController", and the engine's scene types they sit on.
void RegisterDecorTypes();

}  // namespace Redizad
