/*
 * Loads the hotfix module once its component starts and lets other code call into it by type and
 * method name. LoadHotFixAssembly runs as a frame task: read the file, check its digest, load the
 * image, publish it in the static `assembly`, then run the entry; a failure ends the task at that
 * step. The CallRefMethod functions all go through CallRef, which reads that same static.
 */
#include "shell/hotfix_host/RefAssemblyEnterpoint.h"

#include <array>
#include <optional>
#include <span>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/native/NativeModule.h"
#include "shell/boot/LocalFileRequest.h"
#include "shell/hotfix_host/InstalledModuleCheck.h"

namespace Redizad {
namespace {

using platform::Log;

// Where loaded libraries' private files are written (each is removed once loaded).
std::filesystem::path ModuleFolder() { return platform::Engine::Get().HomePath() / "native-modules"; }

// Builds the calls the module may make back into the host. Log levels of 2 and above become
// errors, 1 a warning, and anything lower plain information.
platform::NativeHostCalls HostCalls(platform::SceneObject& owner) {
    platform::NativeHostCalls calls;
    calls.log = [](int level, std::string_view text) {
        Log::Write(level >= 2 ? platform::LogLevel::Error : level == 1 ? platform::LogLevel::Warning : platform::LogLevel::Info, text);
    };
    // The module can name only the object it was handed, and only while it lives.
    calls.objectName = [target = platform::Handle<platform::SceneObject>(&owner)](std::uint64_t id) -> std::optional<std::string> {
        platform::SceneObject* object = target.Get();
        // A destroyed object and a foreign id give the same empty answer, so the module cannot
        // tell them apart.
        if (!object || object->InstanceId() != id) return std::nullopt;
        return object->Name();
    };
    return calls;
}

platform::Status<> CallRef(const std::string& c, const std::string& method, std::span<const std::string> texts) {
    // A local shared pointer keeps the module object alive through the call, even if `assembly` is
    // reset by what the call does.
    std::shared_ptr<platform::NativeModule> module = RefAssemblyEnterpoint::assembly;
    if (!module) return {};  // lost: nothing is loaded yet
    return module->InvokeWithTexts(c, method, texts);
}

}  // namespace

void RefAssemblyEnterpoint::OnStart() { StartTask(LoadHotFixAssembly()); }

void RefAssemblyEnterpoint::Report(const std::string& reason, const std::string& url) {
    const std::string text = "DLL 出错:" + reason + " URL=" + url;
    Log::Error(text);
    if (screenLog) screenLog(text);
}

platform::FrameTask RefAssemblyEnterpoint::LoadHotFixAssembly() {
    const std::filesystem::path persistent = platform::Engine::Get().PersistentDataPath();
    const std::string url = "file://" + persistent.generic_string() + "/hotfix.dll";
    std::shared_ptr<LocalFileRequest> request = SendLocalFileRequest(url);
    co_await platform::WaitFor(request);
    if (!request->succeeded) {
        Report(request->error, url);
        co_return;
    }
    // The digest check and the loader share this one unchangeable buffer, so what is loaded is
    // what was checked. Reading the file again after the check would lose that.
    auto bytes = std::make_shared<const std::string>(std::move(request->bytes));
    request.reset();

    // Native code cannot be contained once loaded: only the file the pipeline installed is loaded.
    auto check = StartInstalledDigestCheck(persistent, {{"hotfix.dll", bytes}});
    co_await platform::WaitFor(check);
    if (check->problem) {
        Report(*check->problem + "; the module is not loaded", url);
        co_return;
    }
    // The span owns nothing; `bytes` has to stay alive until LoadFromBytes returns.
    const std::span<const std::uint8_t> image(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    auto loaded = platform::NativeModule::LoadFromBytes(image, ModuleFolder(), HostCalls(Owner()));
    if (!loaded) {
        Report(loaded.error().message, url);
        co_return;
    }
    // Published before the entry runs, so calls made through CallRef during "Run" already find the
    // module. If "Run" fails, the module stays loaded and entryCalled stays false.
    assembly = std::move(*loaded);
    if (auto ran = assembly->InvokeWithObject("Hotfix.AppEnterPoint", "Run", Owner().InstanceId()); !ran) {
        Log::Error("RefAssemblyEnterpoint: the module's entry was not run: " + ran.error().message);
        co_return;
    }
    entryCalled = true;
}

platform::Status<> RefAssemblyEnterpoint::CallRefMethod_P1(const std::string& c, const std::string& method,
                                                           const std::string& p1) {
    // The array lives until CallRef returns, which the span made from it depends on.
    const std::array<std::string, 1> texts{p1};
    return CallRef(c, method, texts);
}

platform::Status<> RefAssemblyEnterpoint::CallRefMethod_P2(const std::string& c, const std::string& method,
                                                           const std::string& p1, const std::string& p2) {
    const std::array<std::string, 2> texts{p1, p2};
    return CallRef(c, method, texts);
}

platform::Status<> RefAssemblyEnterpoint::CallRefMethod_P3(const std::string& c, const std::string& method,
                                                           const std::string& p1, const std::string& p2,
                                                           const std::string& p3) {
    const std::array<std::string, 3> texts{p1, p2, p3};
    return CallRef(c, method, texts);
}

// Leaves screenLog as it is; a test that set it has to reset it itself.
void RefAssemblyEnterpoint::ResetForTests() {
    assembly.reset();
    entryCalled = false;
}

}  // namespace Redizad
