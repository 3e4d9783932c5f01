#include "shell/update/RegisterUpdateTypes.h"

#include "platform/engine/ComponentRegistry.h"
#include "shell/update/VersionUpdater.h"

namespace Redizad {

void RegisterUpdateTypes() {
    platform::ComponentRegistry::Register<VersionUpdater>("Redizad.VersionUpdater")
        .Field("appLanTextAsset", &VersionUpdater::appLanTextAsset);
}

}  // namespace Redizad
