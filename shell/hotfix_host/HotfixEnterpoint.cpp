#include "shell/hotfix_host/HotfixEnterpoint.h"

#include <chrono>
#include <filesystem>
#include <span>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "shell/boot/AppConfig.h"
#include "shell/boot/BuildSettings.h"
#include "shell/boot/LocalAppConfig.h"
#include "shell/boot/LocalFileRequest.h"
#include "shell/boot/Utils.h"
#include "shell/diagnostics/ScreenLogPrinter.h"
#include "shell/hotfix_host/AsyncStateMachineAdaptor.h"
#include "shell/hotfix_host/DevelopEnterpoint.h"
#include "shell/hotfix_host/EventDispatcherOnEnable.h"
#include "shell/hotfix_host/GeneratedBindings.h"
#include "shell/hotfix_host/InstalledModuleCheck.h"
#include "shell/hotfix_host/ManualHostBinding.h"
#include "shell/hotfix_host/ModuleHandles.h"
#include "shell/hotfix_host/RefAssemblyEnterpoint.h"
#include "shell/hotfix_host/StateMachineBridges.h"
#include "shell/net/ClientLog.h"
#include "shell/sdk/FestivalIdDictionary.h"
#include "shell/update/LaunchHealth.h"
#include "shell/update/PoolWork.h"

namespace Redizad {
namespace {

using platform::Log;

constexpr const char* kLoadFailed =
    "加载热更DLL失败，请先在热更工程中编译生成 hotfix.dll 与 hotfix.pdb，再将其放入持久化数据目录后重试";

// Views the string without copying it, so the string must stay alive and unchanged for as long as
// the span is used.
std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// After the start marker is written: watches for GameInited and reports newly set-aside releases.
void OnLaunchStart(const std::filesystem::path& folder, const LaunchHealth::Start& start) {
    const std::string release = start.release.empty() ? std::string("of the package") : start.release;
    if (start.refused) {
        Log::Error("HotfixEnterpoint: the module in place is release " + release +
                   "'s, which was set aside; it is not loaded (the next start puts the package's module back)");
        return;
    }
    Log::Info("HotfixEnterpoint: start marker of release " + release + " written (start " +
              std::to_string(start.starts) + " in a row until the module reports GameInited)");
    HotfixEnterpoint::state.launchMarker = folder;
    HotfixCallQueue::onStatusRecorded = [folder, cleared = false](HotfixStatusType status) mutable {
        if (cleared || status < HotfixStatusType::GameInited) return;
        cleared = true;
        HotfixEnterpoint::state.launchMarker.reset();
        if (platform::Engine* engine = platform::Engine::Current()) {
            engine->Pool().Submit([folder] { LaunchHealth::ClearMarker(folder); });
        } else {
            LaunchHealth::ClearMarker(folder);
        }
    };
    for (const auto& id : start.newlySetAside) {
        NetWork::ClientLog::Send(NetWork::ClientLog::Make(
            HotfixEnterpoint::kSetAsideRecordType, NetWork::NewRecordId(), false, std::nullopt,
            "release " + id + " set aside: its module did not reach GameInited in " +
                std::to_string(LaunchHealth::kFailedStartsToSetAside) + " starts in a row; the package's module runs instead"));
        Log::Info(std::string("HotfixEnterpoint: client_log ") + HotfixEnterpoint::kSetAsideRecordType +
                  " sent for release " + id);
    }
}

}  // namespace

// A module that cannot be read or loaded is an error of the log and a line of the on-screen log.
void HotfixEnterpoint::ReportLoadError(const std::string& text) {
    Log::Error(text);
    ScreenLogPrinter::Log(text);
}

// The hook wins over the configuration. With neither a hook nor an AppConfig instance the answer
// is false, and the symbol file is not read.
bool HotfixEnterpoint::TestBuild() {
    if (isTestBuild) return isTestBuild();
    return AppConfig::inst && AppConfig::inst->IS_TEST_APP();
}

// The queue's seam is static, so it holds the runtime weakly; a strong reference there would keep
// the domain alive after the host has let go of it.
void HotfixEnterpoint::AttachQueue(const std::shared_ptr<ModuleRuntime>& runtime) {
    std::weak_ptr<ModuleRuntime> weak = runtime;
    ModuleCalls calls;
    // No reference is taken per call: the runtime may go away during the call (the module may destroy
    // the host), which InvokeStaticTexts allows.
    calls.invokeStatic = [weak, raw = runtime.get()](const std::string& type, const std::string& method,
                                                      ModuleTexts args) {
        // Testing first and then using the raw pointer works because the queue is main-thread
        // only: nothing can release the runtime between the two.
        if (!weak.expired()) raw->InvokeStaticTexts(type, method, args.Span());
    };
    calls.invokeSceneEvent = [weak](const std::string& name, platform::SceneObject* transform) {
        // Unlike invokeStatic, this path holds a strong reference until the module method has
        // returned.
        std::shared_ptr<ModuleRuntime> rt = weak.lock();
        if (!rt) return;
        rt->InvokeStatic("Hotfix.AppEnterPoint", "OnReceiveDispatchEvent",
                         {interp::Value(name), interp::Value::Object(SceneObjectHandle{transform})});
    };
    AttachModule(std::move(calls));
}

void HotfixEnterpoint::OnStart() {
    Owner().MarkSurviveSceneChange();
    StartTask(LoadHotFixAssembly());
}

// The order matters: detaching first makes calls raised during disposal wait in the queue, and
// emptying appdomain makes other code see no domain. The local reference keeps the runtime alive
// until Dispose has returned. A second call finds appdomain empty and does nothing.
void HotfixEnterpoint::OnDestroyed() {
    if (!appdomain) return;
    DetachModule();
    std::shared_ptr<ModuleRuntime> rt = std::move(appdomain);
    appdomain.reset();
    rt->Dispose();
}

platform::FrameTask HotfixEnterpoint::ReadModuleFile(std::string fileName, std::string logPrefix, std::string* out) {
    const std::string path = "file://" + platform::Engine::Get().PersistentDataPath().generic_string() + "/" + fileName;
    Log::Info(logPrefix + path);
    std::shared_ptr<LocalFileRequest> request = SendLocalFileRequest(path);
    co_await platform::WaitFor(request);
    if (request->result) {
        *out = std::move(request->result).value();
    } else {
        ReportLoadError(request->result.error().message);
        out->clear();
    }
}

platform::FrameTask HotfixEnterpoint::LoadHotFixAssembly() {
    OnSetHotfixStatus(HotfixStatusType::DllLoading);
    const bool testBuild = TestBuild();
    ModuleRuntime::errorsOnScreen = testBuild;
    const BuildSettings& settings = BuildSettings::Get();
    appdomain = ModuleRuntime::Create(interp::DomainOptions{
        .compileFlags = 4,
        .testBuild = testBuild,
        .memoryLimitBytes = static_cast<std::size_t>(settings.moduleMemoryLimitMiB) << 20,
        .callTimeLimit = std::chrono::milliseconds(settings.moduleCallTimeLimitMs)});
    AttachQueue(appdomain);

    co_await ReadModuleFile("hotfix.dll", "hotfixptah = ", &msHotfixDll);
    if (testBuild) {
        std::string pdb;
        co_await ReadModuleFile("hotfix.pdb", "hotfixPdbPtah = ", &pdb);
        msHotfixPdb = std::move(pdb);
    }

    // Only what the update pipeline installed, unchanged, is run.
    std::vector<ModuleFileBytes> files{{"hotfix.dll", std::make_shared<const std::string>(msHotfixDll)}};
    if (msHotfixPdb && !msHotfixPdb->empty()) files.emplace_back("hotfix.pdb", std::make_shared<const std::string>(*msHotfixPdb));
    const std::filesystem::path folder = platform::Engine::Get().PersistentDataPath();
    auto check = StartInstalledDigestCheck(folder, std::move(files));
    co_await platform::WaitFor(check);
    if (check->problem) LogRefusedModule(*check->problem);

    // The start marker is on disk before any module code runs; a start that never reports GameInited
    // (the entry raises, runs past its deadline, or the process dies) leaves it for the next boot.
    bool setAside = false;
    if (!check->problem) {
        auto start = StartPoolWork([folder] {
            return LaunchHealth::MarkStart(folder, RecordedDigestOf(folder, "hotfix.dll").value_or(""));
        });
        co_await platform::WaitFor(start);
        setAside = start->result.refused;
        OnLaunchStart(folder, start->result);
    }

    if (!check->problem && !setAside && appdomain) {
        const std::string noSymbols;
        const std::string& symbols = msHotfixPdb ? *msHotfixPdb : noSymbols;
        if (auto loaded = appdomain->Domain().LoadModule(Bytes(msHotfixDll), Bytes(symbols)); !loaded) {
            ReportLoadError(std::string(kLoadFailed) + "\n" + loaded.error().message +
                            (loaded.error().stackTrace.empty() ? "" : "\n" + loaded.error().stackTrace));
        }
    }
    co_await InitializeModuleRuntime();
    OnHotFixLoaded();
}

// Spreads the registration over frames. Each piece of work follows a wait and is reported by the
// next step number, so step(1) means that the host binding stage has passed. If the domain
// disappears midway, the remaining work is skipped but the waits and step reports still run to the
// end.
platform::FrameTask HotfixEnterpoint::InitializeModuleRuntime() {
    // NOTE: appdomain is re-read after every wait: the host may have been destroyed meanwhile.
    auto step = [](int n) {
        if (onRegistrationStep) onRegistrationStep(n);
    };
    step(0);
    co_await platform::EndOfFrame();
    if (appdomain) ManualHostBinding::Register(*appdomain);
    step(1);
    co_await platform::EndOfFrame();
    // The JSON reader and writer the module uses.
    if (appdomain) (void)appdomain->Domain().SetValue("Json", appdomain->HelperValue("Json"));
    step(2);
    co_await platform::EndOfFrame();
    // Component adaptor and asynchronous methods: module awaits are coroutine yields (Async.Await).
    if (appdomain) AsyncStateMachineAdaptor::Register(*appdomain);
    step(3);
    co_await platform::EndOfFrame();
    if (appdomain) {
        // A failure here is logged and the later registrations still follow.
        if (auto s = appdomain->Domain().RegisterValueTypes(); !s) Log::Error("HotfixEnterpoint: value types: " + s.error().message);
    }
    step(4);
    co_await platform::EndOfFrame();
    if (appdomain) (void)appdomain->Domain().SetValue("Wait", appdomain->HelperValue("Wait"));
    step(5);
    co_await platform::EndOfFrame();
    if (appdomain) ManualDelegateRegister::Register(*appdomain);
    step(6);
    co_await platform::EndOfFrame();
    if (appdomain) GeneratedBindings::Register(*appdomain);
    step(7);
    // This last wait puts a frame end between the final bindings and the caller's switch to
    // DllLoaded.
    co_await platform::EndOfFrame();
}

std::string HotfixEnterpoint::StartupJson() {
    platform::Json json = platform::Json::object();
    json["uuid"] = Utils::GetDeviceUID();
    json["fixedurl"] = LocalAppConfig::GameSververUrl();
    json["game01"] = FestivalIdDictionary::GetFestival("game01");
    json["game02"] = FestivalIdDictionary::GetFestival("game02");
    return json.dump();
}

void HotfixEnterpoint::OnApplicationQuit() {
    if (!state.launchMarker || !state.entryReturned) return;
    // On this thread: the process ends next.
    LaunchHealth::ClearMarker(*state.launchMarker);
    state.launchMarker.reset();
    Log::Info("HotfixEnterpoint: the app quit before GameInited; its entry had returned, so the start marker "
              "is cleared (not a failed start)");
}

void HotfixEnterpoint::OnHotFixLoaded() {
    OnSetHotfixStatus(HotfixStatusType::DllLoaded);
    const auto started = std::chrono::steady_clock::now();
    const std::string json = StartupJson();
    Log::Info("OnHotFixLoaded Excute EnterpointMethod");
    if (std::shared_ptr<ModuleRuntime> rt = appdomain) {
        state.entryReturned = rt->InvokeStatic("Hotfix.AppEnterPoint", "Run",
                                               {interp::Value::Object(SceneObjectHandle{&Owner()}), interp::Value(json)});
        entryCalled = true;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    Log::Info("OnHotFixLoaded ElapsedMilliseconds = " + std::to_string(ms / 1000.0));
}

void HotfixEnterpoint::SetLocalizationLanguage(platform::SceneObject& target, int id) {
    ++localizationRequests;
    // Held locally so that the runtime survives the call even if the module destroys the host in
    // it. The request has been counted by now, so a dropped one counts too.
    std::shared_ptr<ModuleRuntime> rt = appdomain;
    if (!rt || !rt->IsAlive()) return;
    rt->InvokeStatic("Hotfix.Main", "SetLocalizationLanguage",
                     {interp::Value::Object(SceneObjectHandle{&target}), interp::Value(static_cast<std::int64_t>(id))});
}

// Without a runtime there is nothing to search, so the result is the same nullptr as for a type
// that is not found.
ComponentAdapter::Adaptor* HotfixEnterpoint::FindModuleComponent(const interp::Ref& type) {
    std::shared_ptr<ModuleRuntime> rt = appdomain;
    if (!rt) return nullptr;
    return ComponentAdapter::FindAdaptor(*rt, Owner(), type);
}

// Components are registered under explicit text names, so renaming a C++ class does not change the
// name it is found by.
void RegisterHotfixHostTypes() {
    RegisterHotfixQueueTypes();
    RegisterStateMachineBridgeTypes();
    platform::ComponentRegistry::Register<HotfixEnterpoint>("Redizad.HotfixEnterpoint");
    platform::ComponentRegistry::Register<RefAssemblyEnterpoint>("Redizad.RefAssemblyEnterpoint");
    platform::ComponentRegistry::Register<DevelopEnterpoint>("Redizad.DevelopEnterpoint")
        .Field("inited", &DevelopEnterpoint::inited)
        .Field("requestDelaytime", &DevelopEnterpoint::requestDelaytime)
        .Field("requestTimeout", &DevelopEnterpoint::requestTimeout);
}

}  // namespace Redizad
