#pragma once
// The shell's types as the module sees them, one registration table per type, installed last:
//   Redizad.HotfixStatusType          the readiness values (DllNull ... UserReady)
//   Redizad.SDKInstance               its operations (SDKInstanceBinding.cpp)
//   Redizad.SDKKeyValues              paymentCenterDomain, paymentCenterAppKey, paymentCenterClientAS
//   Redizad.AppConfig                 inst (ABOffsetEncypt, targetAUTHKEY, targetSignIdentifier, MerchantId,
//                                     LogD, LogW, GSIdentifiers(i), GSIdentifierCount)
//   Redizad.NetWork.WebRequestAnalyzer  Add, Remove, AddInfo
//   Redizad.NetWork.ActionStepAnalyzer  New, Set, Remove
//   Redizad.NetWork.HttpCertificateHandler  New() (its constructor)
//   Redizad.ClientIPs.IPv4v6()        the discovered addresses, "IPv4,IPv6"
//   Redizad.iOSPaypalController.UpdateElements(afOrganic), Redizad.AppCalliOS.GoToCommnet(appId)
//   Redizad.RediZadEventDispatcher    Instance(), AddEventListener, RemoveEventListener, DispatchEvent,
//                                     DispatchEventImmediately, clearEvent
//   Redizad.RediZadBaseEvent          New(type[, datas]); fields type, datas, adDataStr
//   Redizad.Utils, Redizad.CultureConverter, Redizad.ConfigReader, LocalConfig, LocalResServerConfig
//                                     (BootBindings.cpp)
//   Redizad.NetWork.HttpRequest, Redizad.NetWork.HTTPHelper, Redizad.QuitBoxUI, Redizad.VersionUpdater,
//   Redizad.VersionMsgBox             (UpdateBindings.cpp)
//   Hotfix.NetWork.AppWebSocket       Initialize(), DebugLog; the connection's operations (AppWebSocketBinding.cpp)
// Members that later parts of the shell add are bound by those parts in their own tables.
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
