/*
 * Binds each boot component type to the text name that scene data uses, ties the data fields of
 * two of them to member pointers, and registers the diagnostics types in the same call.
 */
#include "shell/boot/BootTypes.h"

#include "platform/engine/ComponentRegistry.h"
#include "shell/boot/EnterpointSelecter.h"
#include "shell/boot/LocalizationLanguage.h"
#include "shell/boot/PlatformGobDestroy.h"
#include "shell/boot/Starter.h"
#include "shell/diagnostics/RegisterDiagnosticsTypes.h"

namespace Redizad {

void RegisterBootTypes() {
    platform::ComponentRegistry::Register<Starter>("Redizad.Starter");
    platform::ComponentRegistry::Register<EnterpointSelecter>("EnterpointSelecter");
    // The quoted names are separate from the C++ identifiers: a renamed member needs no data
    // change, a renamed string does.
    platform::ComponentRegistry::Register<PlatformGobDestroy>("Redizad.PlatformGobDestroy")
        .Field("appName", &PlatformGobDestroy::appName)
        .Field("IsHide", &PlatformGobDestroy::IsHide)
        .Field("delayExecute", &PlatformGobDestroy::delayExecute);
    platform::ComponentRegistry::Register<LocalizationLanguage>("Redizad.LocalizationLanguage")
        .Field("id", &LocalizationLanguage::id);
    // The first scene carries the diagnostics components.
    RegisterDiagnosticsTypes();
}

}  // namespace Redizad
