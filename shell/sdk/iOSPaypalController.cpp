/*
 * An element leaves its object at start without deregistering, because the controller's Add
 * records nothing.
 */
#include "shell/sdk/iOSPaypalController.h"

#include "platform/engine/SceneObject.h"

namespace Redizad {

void iOSPaypalElement::OnStart() { Owner().RemoveComponent(this); }

}  // namespace Redizad
