/*
 * Switches one scene object on and off through the static handle that OnStart sets; OnStart
 * registers first, then hides the object until SetReporterShow(true) is called.
 */
#include "shell/diagnostics/ReporterManager.h"

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"

namespace Redizad {

void ReporterManager::SetReporterShow(bool show) {
    platform::Log::Info(std::string("SetReporterShow ") + (show ? "True" : "False"));
    if (ReporterManager* manager = Inst.Get(); manager && !Inst.IsGone()) manager->Owner().SetActive(show);
}

void ReporterManager::OnStart() {
    Inst = this;
    platform::Log::Info("SetReporterShow false");
    Owner().SetActive(false);
}

}  // namespace Redizad
