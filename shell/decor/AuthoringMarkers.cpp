/*
 * Destroys a marker's whole object at start, and leaves the range call without effect.
 */
#include "shell/decor/AuthoringMarkers.h"

#include "platform/engine/Engine.h"

namespace Redizad {

void SelfRemovingMarker::OnStart() { platform::Engine::Get().Destroy(&Owner()); }

void RangeDefinition::AddDevpBuffRange(platform::SceneObject* /*gob*/, float /*rad*/) {}

}  // namespace Redizad
