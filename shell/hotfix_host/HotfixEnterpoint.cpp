#include "shell/hotfix_host/HotfixEnterpoint.h"

namespace Redizad {

void HotfixEnterpoint::SetLocalizationLanguage(platform::SceneObject& /*target*/, int /*id*/) {
    ++localizationRequests;
}

}  // namespace Redizad
