#pragma once
// The shell's types as the module sees them, one registration table per type, installed last:
//   Redizad.HotfixStatusType          the readiness values (DllNull ... UserReady)
//   Redizad.SDKInstance               its operations (SDKInstanceBinding.cpp)
//   Redizad.SDKKeyValues              paymentCenterDomain, paymentCenterAppKey, paymentCenterClientAS
//   Redizad.AppConfig                 inst: every public member of the record and of its selected entry,
//                                     read-only (GSIdentifiers(i), GSIdentifierCount); the constants,
//                                     IdentifierKey(), InitClear(); TestCardList and UIIds values
//   Redizad.NetWork.WebRequestAnalyzer  Add, Remove, AddInfo
//   Redizad.NetWork.ActionStepAnalyzer  New, Set, Remove
//   Redizad.NetWork.HttpCertificateHandler  New() (its constructor)
//   Redizad.ClientIPs.IPv4v6()        the discovered addresses, "IPv4,IPv6"; IPv4(), IPv6() one each
//   Redizad.iOSPaypalController.UpdateElements(afOrganic), Redizad.AppCalliOS.GoToCommnet(appId)
//   Redizad.RediZadEventDispatcher    Instance(), AddEventListener, RemoveEventListener, DispatchEvent,
//                                     DispatchEventImmediately, clearEvent
//   Redizad.RediZadBaseEvent          New(type[, datas]); fields type, datas, adDataStr
//   Redizad.Utils, Redizad.CultureConverter, Redizad.ConfigReader, LocalConfig, LocalResServerConfig
//                                     (BootBindings.cpp)
//   Redizad.NetWork.HttpRequest, Redizad.NetWork.HTTPHelper, Redizad.QuitBoxUI, Redizad.VersionUpdater,
//   Redizad.VersionMsgBox             (UpdateBindings.cpp)
//   Hotfix.NetWork.AppWebSocket       Initialize(), DebugLog; the connection's operations (AppWebSocketBinding.cpp)
// Members that later parts of the shell add are bound by those parts in their own tables. Each step
// names its area in the binding registry, from which docs/module-api.md is generated.
#include <string>

#include "platform/engine/Log.h"
#include "shell/hotfix_host/ModuleRuntime.h"

namespace Redizad {

bool BindSDKInstance(ModuleRuntime& runtime);
bool BindAppWebSocket(ModuleRuntime& runtime);
// The UI components' tables (UiComponentBindings.cpp).
bool BindUiComponents(ModuleRuntime& runtime);
// The button sounds and the large-number labels (UiWidgetBindings.cpp).
bool BindUiWidgets(ModuleRuntime& runtime);
// The fly-to-target effect and the UI skeleton controller (UiMotionBindings.cpp).
bool BindUiMotion(ModuleRuntime& runtime);
// Templates of installed bundles, texts and button clicks (SceneAssetBindings.cpp).
bool BindSceneAssets(ModuleRuntime& runtime);
bool BindBootTypes(ModuleRuntime& runtime);
bool BindUpdateTypes(ModuleRuntime& runtime);

// True when `binder` bound every member; otherwise logs its first failure under `type`.
template <class Binder>
bool CheckBinding(const Binder& binder, const char* type) {
    if (binder.status()) return true;
    platform::Log::Error(std::string("GeneratedBindings: ") + type + ": " + binder.status().error().message);
    return false;
}

class GeneratedBindings final {
public:
    static bool Register(ModuleRuntime& runtime);
};

}  // namespace Redizad
