#include "shell/boot/PlatformGobDestroy.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "shell/boot/EnterpointSelecter.h"
#include "shell/boot/Starter.h"

namespace Redizad {

void PlatformGobDestroy::OnWake() {
    RegisterMethod("DoExecute", [this](const std::string&) { DoExecute(); });
    if (delayExecute > 0) {
        Invoke("DoExecute", delayExecute);
    } else {
        DoExecute();
    }
}

void PlatformGobDestroy::DoExecute() {
    const PlatformAppName product = AppConfig::inst ? AppConfig::inst->target_APPNAME() : PlatformAppName::Brivo;
    if (IsHide) {
        Owner().SetActive(product == appName);
    } else if (product != appName) {
        platform::Engine::Get().Destroy(&Owner());
    }
}

void RegisterBootTypes() {
    platform::ComponentRegistry::Register<Starter>("Redizad.Starter");
    platform::ComponentRegistry::Register<EnterpointSelecter>("EnterpointSelecter");
    platform::ComponentRegistry::Register<PlatformGobDestroy>("Redizad.PlatformGobDestroy")
        .Field("appName", &PlatformGobDestroy::appName)
        .Field("IsHide", &PlatformGobDestroy::IsHide)
        .Field("delayExecute", &PlatformGobDestroy::delayExecute);
}

}  // namespace Redizad
