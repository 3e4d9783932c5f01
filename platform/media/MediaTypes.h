#pragma once
// Registers the media component types ("Media.Spin", "Media.ParticleSystem", "Media.Skeleton") with
// the component type registry; docs/ui-components.md lists their fields.
namespace platform::media {
void RegisterMediaTypes();
}
