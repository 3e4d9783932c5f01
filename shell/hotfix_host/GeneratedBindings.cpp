#include "shell/hotfix_host/GeneratedBindings.h"

#include <stdexcept>

#include "platform/engine/Log.h"
#include "shell/boot/AppConfig.h"
#include "shell/hotfix_host/HotfixCallQueue.h"
#include "shell/hotfix_host/RediZadEventDispatcher.h"
#include "shell/net/ActionStepAnalyzer.h"
#include "shell/net/ClientIPs.h"
#include "shell/net/HttpCertificateHandler.h"
#include "shell/net/WebRequestAnalyzer.h"
#include "shell/sdk/AppCalliOS.h"
#include "shell/sdk/SDKKeyValues.h"
#include "shell/sdk/iOSPaypalController.h"

namespace Redizad {
namespace {

using interp::Value;

// Shares ownership, so a module that keeps this handle goes on reading the same config object even
// after AppConfig::inst is replaced.
struct AppConfigHandle {
    std::shared_ptr<AppConfig> config;
};

struct SDKKeyValuesTable {};

struct CertificateHandlerHandle {
    std::shared_ptr<NetWork::HttpCertificateHandler> handler;
};

// Wraps an engine component whose lifetime the module does not control. The module may hold the
// handle longer than the component exists, so the bound methods reach it through Live(), which
// throws once the target is gone.
struct DispatcherHandle {
    platform::Handle<RediZadEventDispatcher> target;
    RediZadEventDispatcher& Live() const {
        if (target.IsGone()) throw std::runtime_error("RediZadEventDispatcher is destroyed");
        return *target.Get();
    }
};

// Holding the event by shared pointer keeps its derived type, which adDataStr needs, and lets
// native and module listeners see the same object.
struct EventHandle {
    std::shared_ptr<RediZadBaseEvent> event;
};

// Bytes of an event type the module may name; the type is copied into every event it makes.
constexpr std::size_t kMaxEventTypeBytes = 1024;

// The module listeners of one frame step of the hub share one call deadline.
class ModuleDeliveryWindow final : public RediZadEventDispatcher::DeliveryWindow {
public:
    explicit ModuleDeliveryWindow(interp::Domain& domain) : deadline(domain) {}
    bool Spent() const override { return deadline.Expired(); }

private:
    interp::SharedDeadline deadline;
};

template <class Binder>
bool Check(const Binder& b, const char* type) {
    return CheckBinding(b, type);
}

bool Ok(const interp::Status& s, const char* what) {
    if (s) return true;
    platform::Log::Error(std::string("GeneratedBindings: ") + what + ": " + s.error().message);
    return false;
}

// The identity of a module function: an id the interpreter keeps for it, stable while it lives.
const void* IdentityOf(ModuleRuntime& rt, const interp::Ref& function) {
    // The id arrives as hexadecimal text: "1f" becomes the pointer value 31. Adding and removing a
    // listener both come through here, so a function must give the same text each time for a
    // removal to match. The pointer is only a key and is not dereferenced here.
    const std::string text = rt.Helper("identity", {Value(function)}).AsText().value_or("0");
    try {
        return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(std::stoull(text, nullptr, 16)));
    } catch (const std::exception&) {
        // Text that does not parse, or is too large for stoull, gives the null id; a helper result
        // without text ends there too, through "0".
        return nullptr;
    }
}

bool BindQueue(interp::Domain& d) {
    bool ok = true;
    const std::pair<const char*, HotfixStatusType> values[] = {
        {"DllNull", HotfixStatusType::DllNull},       {"DllLoading", HotfixStatusType::DllLoading},
        {"DllLoaded", HotfixStatusType::DllLoaded},   {"GameInited", HotfixStatusType::GameInited},
        {"Logined", HotfixStatusType::Logined},       {"UserReady", HotfixStatusType::UserReady}};
    for (const auto& [name, v] : values) {
        // The call stands left of && so that a value is still set after an earlier one has failed;
        // with ok first, short-circuiting would skip it.
        ok = Ok(d.SetValue(std::string("Redizad.HotfixStatusType.") + name, Value(static_cast<int>(v))),
                "Redizad.HotfixStatusType") && ok;
    }
    return ok;
}

// The record's nested values as the module reads them (copies: the record does not change after
// loading, except through InitClear, which loads a new one).
struct TestCardListValue {
    AppConfig::TestCardList list;
};
struct UIIdsValue {
    AppConfig::UIIds ids;
};

bool BindConfigValues(interp::Domain& d) {
    using U = UIIdsValue;
    auto cards = d.BindType<TestCardListValue>("Redizad.AppConfig.TestCardList")
                     .Property("name", [](const TestCardListValue& v) { return v.list.name; })
                     .Property("list", [](const TestCardListValue& v) { return v.list.list; });
    auto ids = d.BindType<U>("Redizad.AppConfig.UIIds")
                   .Property("ChargeBuyIds", [](const U& v) { return v.ids.ChargeBuyIds; })
                   .Property("ChargeBuyRankId", [](const U& v) { return v.ids.ChargeBuyRankId; })
                   .Property("ChargeSailId", [](const U& v) { return v.ids.ChargeSailId; })
                   .Property("TaskIds", [](const U& v) { return v.ids.TaskIds; })
                   .Property("ChargeChoiceId", [](const U& v) { return v.ids.ChargeChoiceId; })
                   .Property("ChargeUnlockId", [](const U& v) { return v.ids.ChargeUnlockId; })
                   .Property("GrowthId", [](const U& v) { return v.ids.GrowthId; })
                   .Property("CollectId", [](const U& v) { return v.ids.CollectId; })
                   .Property("LotterycardId", [](const U& v) { return v.ids.LotterycardId; })
                   .Property("VoteId", [](const U& v) { return v.ids.VoteId; });
    return Check(cards, "Redizad.AppConfig.TestCardList") && Check(ids, "Redizad.AppConfig.UIIds");
}

// A read-only property of the record or of its selected game-server entry.
template <class Binder, class Get>
void ReadOnly(Binder& b, const char* name, Get get) {
    b.Property(name, [get](const AppConfigHandle& h) { return get(*h.config); });
}

bool BindConfig(interp::Domain& d) {
    auto keys = d.BindType<SDKKeyValuesTable>("Redizad.SDKKeyValues")
                    .StaticProperty("paymentCenterDomain", [] { return SDKKeyValues::paymentCenterDomain(); })
                    .StaticProperty("paymentCenterAppKey", [] { return SDKKeyValues::paymentCenterAppKey(); })
                    .StaticProperty("paymentCenterClientAS", [] { return SDKKeyValues::paymentCenterClientAS(); });
    // The module reads every public member; nothing is written through the binding. The whole list of
    // entries (gameSrevers) is left out: it carries the signing keys of every other game server, and
    // the selected entry's values are all here through the target getters.
    using C = AppConfig;
    auto config =
        d.BindType<AppConfigHandle>("Redizad.AppConfig")
            .StaticProperty("inst",
                            []() -> std::optional<AppConfigHandle> {
                                if (!AppConfig::inst) return std::nullopt;
                                return AppConfigHandle{AppConfig::inst};
                            })
            .StaticProperty("DLLName", [] { return std::string(C::DLLName); })
            .StaticProperty("EnterpointClass", [] { return std::string(C::EnterpointClass); })
            .StaticProperty("EnterpointMethod", [] { return std::string(C::EnterpointMethod); })
            .StaticProperty("DispatchEventMethod", [] { return std::string(C::DispatchEventMethod); })
            .StaticProperty("ConsoleIdentifierKey", [] { return std::string(C::ConsoleIdentifierKey); })
            .StaticProperty("branches", [] { return C::branches; })
            .StaticProperty("platforms", [] { return C::platforms; })
            .Function("IdentifierKey", [] { return C::IdentifierKey(); })
            .Function("InitClear", [] { return C::InitClear(); })
            .Property("GSIdentifierCount",
                      [](const AppConfigHandle& h) { return static_cast<std::int64_t>(h.config->GSIdentifiers().size()); })
            .Method("GSIdentifiers", [](AppConfigHandle& h, std::int64_t i) -> std::optional<std::string> {
                const auto ids = h.config->GSIdentifiers();
                if (i < 1 || i > static_cast<std::int64_t>(ids.size())) return std::nullopt;
                return ids[static_cast<std::size_t>(i - 1)];
            });
    // The record's fields.
    ReadOnly(config, "ABOffsetEncypt", [](const C& c) { return c.ABOffsetEncypt; });
    ReadOnly(config, "BuildRefreshVersionCode", [](const C& c) { return c.BuildRefreshVersionCode; });
    ReadOnly(config, "TestCardListIdx", [](const C& c) { return c.TestCardListIdx; });
    ReadOnly(config, "TestCardLists", [](const C& c) {
        std::vector<TestCardListValue> out;
        for (const auto& l : c.TestCardLists) out.push_back({l});
        return out;
    });
    ReadOnly(config, "UseTestDeviceUID", [](const C& c) { return c.UseTestDeviceUID; });
    ReadOnly(config, "TestDeviceUID", [](const C& c) { return c.TestDeviceUID; });
    ReadOnly(config, "UseTestAccountEmail", [](const C& c) { return c.UseTestAccountEmail; });
    ReadOnly(config, "UseTestAccountPsw", [](const C& c) { return c.UseTestAccountPsw; });
    ReadOnly(config, "ForceAFOrganic", [](const C& c) { return static_cast<int>(c.ForceAFOrganic); });
    ReadOnly(config, "GuideAB", [](const C& c) { return static_cast<int>(c.GuideAB); });
    ReadOnly(config, "SkipAutoPopUI", [](const C& c) { return c.SkipAutoPopUI; });
    ReadOnly(config, "SkipGameGuide", [](const C& c) { return c.SkipGameGuide; });
    ReadOnly(config, "SkipChargeGuide", [](const C& c) { return c.SkipChargeGuide; });
    ReadOnly(config, "ForceRecordGameVideo", [](const C& c) { return c.ForceRecordGameVideo; });
    ReadOnly(config, "UIIDFix", [](const C& c) -> std::optional<UIIdsValue> {
        if (!c.UIIDFix) return std::nullopt;
        return UIIdsValue{*c.UIIDFix};
    });
    // The selected game-server entry.
    ReadOnly(config, "selectedGS", [](const C& c) { return c.selectedGS(); });
    ReadOnly(config, "target_APPTYPE", [](const C& c) { return c.target_APPTYPE(); });
    ReadOnly(config, "target_APPNAME", [](const C& c) { return static_cast<int>(c.target_APPNAME()); });
    ReadOnly(config, "target_buildCode", [](const C& c) { return c.target_buildCode(); });
    ReadOnly(config, "target_version", [](const C& c) { return c.target_version(); });
    ReadOnly(config, "target_GSURL", [](const C& c) { return c.target_GSURL(); });
    ReadOnly(config, "targetAUTHKEY", [](const C& c) { return c.targetAUTHKEY(); });
    ReadOnly(config, "targetSignIdentifier", [](const C& c) { return c.targetSignIdentifier(); });
    ReadOnly(config, "targetAutoFitNotchScreen", [](const C& c) { return c.targetAutoFitNotchScreen(); });
    ReadOnly(config, "target_TA_EVENT_PREFIX", [](const C& c) { return c.target_TA_EVENT_PREFIX(); });
    ReadOnly(config, "AF_DEV_KEY", [](const C& c) { return c.AF_DEV_KEY(); });
    ReadOnly(config, "AF_APP_ID", [](const C& c) { return c.AF_APP_ID(); });
    ReadOnly(config, "AF_UWP_APP_ID", [](const C& c) { return c.AF_UWP_APP_ID(); });
    ReadOnly(config, "AF_CONVERSION_DATA", [](const C& c) { return c.AF_CONVERSION_DATA(); });
    ReadOnly(config, "SKILLZ_URL", [](const C& c) { return c.SKILLZ_URL(); });
    ReadOnly(config, "SKILLZ_APP_KEY", [](const C& c) { return c.SKILLZ_APP_KEY(); });
    ReadOnly(config, "SKILLZ_SECRET_KEY", [](const C& c) { return c.SKILLZ_SECRET_KEY(); });
    ReadOnly(config, "SKILLZ_STRING_FOR_IV", [](const C& c) { return c.SKILLZ_STRING_FOR_IV(); });
    ReadOnly(config, "ONESIGNAL_APP_ID", [](const C& c) { return c.ONESIGNAL_APP_ID(); });
    ReadOnly(config, "BUGLY_APP_ID", [](const C& c) { return c.BUGLY_APP_ID(); });
    ReadOnly(config, "FACEBOOK_APP_ID", [](const C& c) { return c.FACEBOOK_APP_ID(); });
    ReadOnly(config, "FACEBOOK_CLIENT_TOKEN", [](const C& c) { return c.FACEBOOK_CLIENT_TOKEN(); });
    ReadOnly(config, "MerchantId", [](const C& c) { return c.MerchantId(); });
    ReadOnly(config, "IS_TEST_APP", [](const C& c) { return c.IS_TEST_APP(); });
    ReadOnly(config, "ExtractFileVersion", [](const C& c) { return c.ExtractFileVersion(); });
    ReadOnly(config, "LogD", [](const C& c) { return c.LogD(); });
    ReadOnly(config, "LogW", [](const C& c) { return c.LogW(); });
    return Check(keys, "Redizad.SDKKeyValues") && Check(config, "Redizad.AppConfig") && BindConfigValues(d);
}

bool BindNet(interp::Domain& d) {
    bool ok = true;
    ok = Ok(d.RegisterFunction("Redizad.NetWork.WebRequestAnalyzer.Add",
                               [](std::string type, float first, float space, NetWork::WebRequestAnalyzer::OverTimeInvoke call) {
                                   NetWork::WebRequestAnalyzer::Add(type, first, space, std::move(call));
                               }),
            "WebRequestAnalyzer.Add") && ok;
    ok = Ok(d.RegisterFunction("Redizad.NetWork.WebRequestAnalyzer.Remove",
                               [](std::string type, std::string info) { NetWork::WebRequestAnalyzer::Remove(type, info); }),
            "WebRequestAnalyzer.Remove") && ok;
    ok = Ok(d.RegisterFunction("Redizad.NetWork.WebRequestAnalyzer.AddInfo",
                               [](std::string type, std::string info) { NetWork::WebRequestAnalyzer::AddInfo(type, info); }),
            "WebRequestAnalyzer.AddInfo") && ok;
    ok = Ok(d.RegisterFunction("Redizad.NetWork.ActionStepAnalyzer.New",
                               [](std::string type, float wait) { NetWork::ActionStepAnalyzer::New(type, wait); }),
            "ActionStepAnalyzer.New") && ok;
    ok = Ok(d.RegisterFunction("Redizad.NetWork.ActionStepAnalyzer.Set",
                               [](std::string type, std::string info) { NetWork::ActionStepAnalyzer::Set(type, info); }),
            "ActionStepAnalyzer.Set") && ok;
    ok = Ok(d.RegisterFunction("Redizad.NetWork.ActionStepAnalyzer.Remove",
                               [](std::string type, std::string info) { NetWork::ActionStepAnalyzer::Remove(type, info); }),
            "ActionStepAnalyzer.Remove") && ok;
    ok = Ok(d.RegisterFunction("Redizad.ClientIPs.IPv4v6", [] { return ClientIPs::IPv4v6; }), "ClientIPs") && ok;
    ok = Ok(d.RegisterFunction("Redizad.ClientIPs.IPv4", [] { return ClientIPs::IPv4; }), "ClientIPs") && ok;
    ok = Ok(d.RegisterFunction("Redizad.ClientIPs.IPv6", [] { return ClientIPs::IPv6; }), "ClientIPs") && ok;
    ok = Ok(d.RegisterFunction("Redizad.iOSPaypalController.UpdateElements",
                               [](int afOrganic) { iOSPaypalController::UpdateElements(afOrganic); }),
            "iOSPaypalController") && ok;
    ok = Ok(d.RegisterFunction("Redizad.AppCalliOS.GoToCommnet", [](std::string appId) { AppCalliOS::GoToCommnet(appId); }),
            "AppCalliOS") && ok;
    auto cert = d.BindType<CertificateHandlerHandle>("Redizad.NetWork.HttpCertificateHandler").Function("New", [] {
        return CertificateHandlerHandle{std::make_shared<NetWork::HttpCertificateHandler>()};
    });
    return Check(cert, "HttpCertificateHandler") && ok;
}

bool BindEvents(ModuleRuntime& runtime) {
    std::weak_ptr<ModuleRuntime> weak = runtime.weak_from_this();
    auto& d = runtime.Domain();
    auto events =
        d.BindType<EventHandle>("Redizad.RediZadBaseEvent")
            .Function("New",
                      [](std::string type, std::optional<Value> datas) -> interp::Result<EventHandle> {
                          if (type.size() > kMaxEventTypeBytes) {
                              return interp::Error{
                                  "RediZadBaseEvent.New: an event type of " + std::to_string(type.size()) +
                                      " bytes is longer than the limit of " + std::to_string(kMaxEventTypeBytes),
                                  {}};
                          }
                          auto e = std::make_shared<RediZadBaseEvent>(std::move(type));
                          if (datas && !datas->IsNil()) e->datas = std::vector<std::any>{*datas};
                          return EventHandle{e};
                      })
            .Property("type", [](const EventHandle& h) { return h.event->type; })
            .Property("datas",
                      [](const EventHandle& h) -> Value {
                          // Module events carry their data table; native ones show their texts.
                          if (!h.event->datas || h.event->datas->empty()) return {};
                          const std::any& first = h.event->datas->front();
                          if (const auto* v = std::any_cast<Value>(&first)) return *v;
                          if (const auto* s = std::any_cast<std::string>(&first)) return Value(*s);
                          return {};
                      })
            .Property("adDataStr", [](const EventHandle& h) {
                const auto* ad = dynamic_cast<const ADSuccessEvent*>(h.event.get());
                return ad ? ad->adDataStr : std::string();
            });
    auto hub =
        d.BindType<DispatcherHandle>("Redizad.RediZadEventDispatcher")
            .Function("Instance", [] { return DispatcherHandle{RediZadEventDispatcher::Instance()}; })
            .Method("AddEventListener",
                    [weak](DispatcherHandle& h, std::string type, interp::Ref function) {
                        auto rt = weak.lock();
                        if (!rt) return;
                        const void* id = IdentityOf(*rt, function);
                        h.Live().AddEventListener(
                            type, {id, [weak, function](const std::shared_ptr<RediZadBaseEvent>& e) {
                                       auto r = weak.lock();
                                       if (!r || !r->IsAlive()) return;
                                       // A listener that raises ends the delivery like a native one that
                                       // throws: the rest of the frame's queue waits for the next frame.
                                       if (!r->Call(function, {Value::Object(EventHandle{e})},
                                                    "RediZadEventDispatcher: module listener of " +
                                                        EventTypeForLog(e->type) + " failed")) {
                                           throw std::runtime_error("a module listener raised an error");
                                       }
                                   }});
                    })
            .Method("RemoveEventListener",
                    [weak](DispatcherHandle& h, std::string type, interp::Ref function) {
                        if (auto rt = weak.lock()) h.Live().RemoveEventListener(type, IdentityOf(*rt, function));
                    })
            .Method("DispatchEvent", [](DispatcherHandle& h, EventHandle e) { return h.Live().DispatchEvent(e.event); })
            .Method("DispatchEventImmediately",
                    [](DispatcherHandle& h, EventHandle e) { return h.Live().DispatchEventImmediately(e.event); })
            .Method("clearEvent", [](DispatcherHandle& h) { h.Live().clearEvent(); });
    RediZadEventDispatcher::openDeliveryWindow = [weak]() -> std::unique_ptr<RediZadEventDispatcher::DeliveryWindow> {
        auto rt = weak.lock();
        if (!rt || !rt->IsAlive()) return nullptr;
        return std::make_unique<ModuleDeliveryWindow>(rt->Domain());
    };
    return Check(events, "Redizad.RediZadBaseEvent") && Check(hub, "Redizad.RediZadEventDispatcher");
}

}  // namespace

bool GeneratedBindings::Register(ModuleRuntime& runtime) {
    if (!runtime.IsAlive()) return false;
    auto& d = runtime.Domain();
    // Each step names its area for the module's API reference.
    auto step = [&d](const char* area, auto bind) {
        d.SetRegistrationArea(area);
        return bind();
    };
    bool ok = step("Readiness", [&] { return BindQueue(d); });
    ok = step("Configuration", [&] { return BindConfig(d); }) && ok;
    ok = step("Networking", [&] { return BindNet(d); }) && ok;
    ok = step("Event dispatcher", [&] { return BindEvents(runtime); }) && ok;
    ok = step("SDK bridge", [&] { return BindSDKInstance(runtime); }) && ok;
    ok = step("Boot and configuration helpers", [&] { return BindBootTypes(runtime); }) && ok;
    ok = step("Update pipeline", [&] { return BindUpdateTypes(runtime); }) && ok;
    ok = step("WebSocket client", [&] { return BindAppWebSocket(runtime); }) && ok;
    ok = step("UI components", [&] { return BindUiComponents(runtime); }) && ok;
    ok = step("UI widgets", [&] { return BindUiWidgets(runtime); }) && ok;
    ok = step("Motion and skeletal animation", [&] { return BindUiMotion(runtime); }) && ok;
    ok = step("Scene assets", [&] { return BindSceneAssets(runtime); }) && ok;
    d.SetRegistrationArea("Module host");
    return ok;
}

}  // namespace Redizad
