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
// Members that later parts of the shell add are bound by those parts in their own tables.
#include "shell/hotfix_host/ModuleRuntime.h"

namespace Redizad {

bool BindSDKInstance(ModuleRuntime& runtime);
// The UI components' tables (UiComponentBindings.cpp).
bool BindUiComponents(ModuleRuntime& runtime);

class GeneratedBindings final {
public:
    static bool Register(ModuleRuntime& runtime);
};

}  // namespace Redizad
