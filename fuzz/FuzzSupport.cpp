/*
 * Gives fuzz targets a process-wide engine and scratch files, and puts shared state back between
 * inputs. The scratch root and the engine are function-local statics made on first use: asking for
 * the engine silences the console, makes its two folders under the root and then constructs it.
 * Clearing the scene goes through the same accessor, so it creates the engine if nothing has yet.
 */
#include "fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/vendor/Vendors.h"
#include "shell/hotfix_host/HotfixCallQueue.h"
#include "shell/sdk/FestivalIdDictionary.h"
#include "shell/sdk/SDKAppSettings.h"
#include "shell/sdk/SDKInstance.h"
#include "shell/sdk/SDKKeyValues.h"

namespace rzfuzz {
namespace {

std::filesystem::path& ScratchRoot() {
    static std::filesystem::path root = [] {
        // Memory-backed when the system offers it: the shell flushes every file it writes, which
        // costs nothing there.
        std::error_code ec;
        const std::filesystem::path shm = "/dev/shm";
        const auto base = access(shm.c_str(), W_OK) == 0 ? shm : std::filesystem::temp_directory_path(ec);
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable
        // string, and it then holds the real folder name.
        std::string pattern = (base / "rzfuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("rzfuzz: cannot make a scratch folder");
            std::abort();
        }
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(ScratchRoot(), ec);
        });
        return std::filesystem::path(pattern);
    }();
    return root;
}

}  // namespace

void QuietLog() {
    // The static's initializer runs once, so repeated calls cost nothing and leave the console
    // setting alone.
    static const bool once = [] {
        platform::Log::SetConsole(false);
        return true;
    }();
    (void)once;
}

platform::Engine& SharedEngine() {
    // NOTE: never destroyed: the process ends with it, and static destruction order across the
    // shell's process-wide state is not worth a dependency here.
    static platform::Engine* engine = [] {
        QuietLog();
        platform::EngineOptions options;
        options.packageDir = FreshFolder("package");
        options.homeDir = FreshFolder("home");
        options.workerThreads = 2;
        return new platform::Engine(options);
    }();
    return *engine;
}

void ResetServiceState() {
    Redizad::SDKInstance::ResetForTests();
    Redizad::HotfixCallQueue::ResetForProcessStart();
    Redizad::SDKKeyValues::ResetForTests();
    Redizad::FestivalIdDictionary::ResetForTests();
    Redizad::SDKAppSettings::source = nullptr;
    platform::Vendors::UseRecording();
}

void ClearScene() {
    auto& engine = SharedEngine();
    for (auto* root : engine.Roots()) engine.Destroy(root);
    // Destroyed objects are swept by a frame; without this step they would still be there when the
    // next input runs.
    engine.Step(1.0f / 60.0f);
}

// Errors are swallowed and the path is returned regardless, so a failure shows up only when the
// folder is used.
std::filesystem::path FreshFolder(std::string_view name) {
    const auto folder = ScratchRoot() / name;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
    return folder;
}

// Missing parent folders are made first, so a target can write "records/cfg.json" into an empty
// package folder. If the file cannot be opened, the write does nothing and the result is false.
bool WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace rzfuzz
