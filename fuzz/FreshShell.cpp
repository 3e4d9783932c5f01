#include "fuzz/FreshShell.h"

#include "fuzz/FuzzSupport.h"
#include "platform/android/FakeAppPlugin.h"
#include "platform/engine/Engine.h"
#include "platform/media/MediaTypes.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/UiTypes.h"
#include "platform/vendor/Vendors.h"
#include "shell/boot/BootTypes.h"
#include "shell/decor/DecorTypes.h"
#include "shell/diagnostics/ScreenCapturer.h"
#include "shell/hotfix_host/HotfixEnterpoint.h"
#include "shell/net/NetTypes.h"
#include "shell/sdk/FestivalComponents.h"
#include "shell/sdk/SDKInstance.h"
#include "shell/ui/registry/UiComponentTypes.h"
#include "shell/update/RegisterUpdateTypes.h"
#include "tests/support/ProcessState.h"

namespace rzfuzz {

void RegisterEveryComponentType() {
    // The static's initialiser runs on the first call only, so the captures folder is emptied once
    // per process, not per shell.
    static const bool registered = [] {
        Redizad::ScreenCapturer::SetCapturerImagePathForTests(FreshFolder("captures"));
        platform::ui::RegisterUiTypes();
        platform::media::RegisterMediaTypes();
        Redizad::RegisterBootTypes();
        Redizad::RegisterUpdateTypes();
        Redizad::RegisterHotfixHostTypes();
        Redizad::RegisterSDKTypes();
        Redizad::RegisterFestivalComponentTypes();
        Redizad::RegisterUiComponentTypes();
        Redizad::RegisterDecorTypes();
        Redizad::RegisterNetTypes();
        return true;
    }();
    (void)registered;
}

FreshShell::FreshShell() {
    QuietLog();
    RegisterEveryComponentType();
    rztest::ResetProcessState();
    platform::Vendors::UseRecording();
    platform::EngineOptions options;
    // The folder names are fixed, so a second shell would empty the folders of one still alive.
    options.packageDir = FreshFolder("package");
    options.homeDir = FreshFolder("home");
    options.workerThreads = 2;
    engine = std::make_unique<platform::Engine>(options);
    plugin = std::make_unique<platform::FakeAppPlugin>();
    platform::ui::PointerEvents::Ensure();
}

FreshShell::~FreshShell() {
    // Explicit resets make both objects end before the state reset below; left to member
    // destruction, they would outlive it.
    plugin.reset();
    engine.reset();
    rztest::ResetProcessState();
}

}  // namespace rzfuzz
