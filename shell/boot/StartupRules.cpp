/*
 * Compares stored version numbers with the app's to decide on forced unpacking, and narrows the
 * main camera once on wide screens.
 */
#include "shell/boot/StartupRules.h"

#include "platform/engine/Engine.h"
#include "platform/engine/PreferenceStore.h"
#include "shell/boot/AppConfig.h"
#include "shell/boot/LocalAppConfig.h"
#include "shell/sdk/SDKInstance.h"

namespace Redizad::StartupRules {
namespace {
bool cameraFixed = false;
}

bool IsForceCopy() {
    auto& prefs = platform::Engine::Get().Preferences();
    if (prefs.GetInt(PrefVersion, 0) < SDKInstance::GetAppBuildCode()) return true;
    const int extractVersion =
        AppConfig::inst ? AppConfig::inst->ExtractFileVersion() : LocalAppConfig::ExtractFileVersion;
    return prefs.GetInt(PrefExtractFileVersion, 0) < extractVersion;
}

void AutoFixCameraViewport() {
    if (cameraFixed) return;
    cameraFixed = true;
    auto& engine = platform::Engine::Get();
    const auto& screen = engine.Screen();
    if (screen.width <= 0) return;
    const float ratio = static_cast<float>(screen.height) / static_cast<float>(screen.width);
    if (LocalAppConfig::MinScreenRatio > ratio) {
        // The ratio is height by width, so a wider screen has a smaller one. With a ratio of 0.5
        // and a target of 0.625, w is 0.8 and the strip starts at 0.1, leaving equal bars on both
        // sides.
        const float w = ratio / LocalAppConfig::TargetScreenRatio;
        engine.MainCamera().viewport = platform::Rect{(1 - w) * 0.5f, 0, w, 1};
    }
}

void ResetForTests() { cameraFixed = false; }

}  // namespace Redizad::StartupRules
