#pragma once
// Registers the media component types ("Media.Spin", "Media.ParticleSystem", "Media.Skeleton",
// "Media.Animator", ...) with the component type registry, together with the scene's types
// (platform::RegisterSceneTypes); docs/ui-components.md lists their fields.
namespace platform::media {
void RegisterMediaTypes();
}
