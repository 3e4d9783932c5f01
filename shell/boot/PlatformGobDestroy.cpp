/*
 * Compares the configured product with the selected one, at once or after a delay, then toggles or
 * destroys the owner.
 */
#include "shell/boot/PlatformGobDestroy.h"

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

namespace Redizad {

void PlatformGobDestroy::OnWake() {
    RegisterMethod("DoExecute", [this](const std::string&) { DoExecute(); });
    // A zero or negative delay decides immediately, within OnWake.
    if (delayExecute > 0) {
        Invoke("DoExecute", delayExecute);
    } else {
        DoExecute();
    }
}

void PlatformGobDestroy::DoExecute() {
    // With no entry selected, the product counts as Brivo.
    const PlatformAppName product = AppConfig::inst ? AppConfig::inst->target_APPNAME() : PlatformAppName::Brivo;
    if (IsHide) {
        Owner().SetActive(product == appName);
    } else if (product != appName) {
        platform::Engine::Get().Destroy(&Owner());
    }
}

}  // namespace Redizad
