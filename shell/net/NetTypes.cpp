/*
 * Binds two watchdog components to the names under which the registry knows them; a renamed class
 * still needs its registered string.
 */
#include "shell/net/NetTypes.h"

#include "platform/engine/ComponentRegistry.h"
#include "shell/net/ActionStepAnalyzer.h"
#include "shell/net/WebRequestAnalyzer.h"

namespace Redizad {

void RegisterNetTypes() {
    platform::ComponentRegistry::Register<NetWork::WebRequestAnalyzer>("Redizad.NetWork.WebRequestAnalyzer");
    platform::ComponentRegistry::Register<NetWork::ActionStepAnalyzer>("Redizad.NetWork.ActionStepAnalyzer");
}

}  // namespace Redizad
