#include "shell/update/InstalledFiles.h"

#include <mutex>

#include "platform/engine/Log.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileRead.h"
#include "platform/json/Json.h"

namespace Redizad {

namespace {
// One digest per installed file: room for some hundred thousand files.
constexpr std::uint64_t kMaxRecordBytes = 32 * 1024 * 1024;

std::mutex& RecordMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, std::string> ReadUnlocked(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    const auto text = platform::TryReadFile(folder / InstalledFiles::kFileName, kMaxRecordBytes);
    if (!text) return files;
    const auto json = platform::TryParseJson(*text);
    if (!json || !json->is_object()) return files;
    const auto list = json->find("files");
    if (list == json->end() || !list->is_object()) return files;
    for (const auto& [name, digest] : list->items()) {
        if (digest.is_string()) files[name] = digest.get<std::string>();
    }
    return files;
}
}  // namespace

std::map<std::string, std::string> InstalledFiles::Read(const std::filesystem::path& persistentFolder) {
    std::lock_guard lock(RecordMutex());
    return ReadUnlocked(persistentFolder);
}

std::optional<std::string> InstalledFiles::DigestOf(const std::filesystem::path& persistentFolder,
                                                    const std::string& name) {
    const auto files = Read(persistentFolder);
    if (const auto it = files.find(name); it != files.end()) return it->second;
    return std::nullopt;
}

bool InstalledFiles::Record(const std::filesystem::path& persistentFolder, const std::string& name,
                            const std::string& digest) {
    return RecordAll(persistentFolder, {{name, digest}});
}

bool InstalledFiles::RecordAll(const std::filesystem::path& persistentFolder,
                               const std::map<std::string, std::string>& batch) {
    if (batch.empty()) return true;
    std::lock_guard lock(RecordMutex());
    auto files = ReadUnlocked(persistentFolder);
    std::string faulted;
    for (const auto& [name, digest] : batch) {
        files[name] = digest;
        if (faulted.empty() && recordFaultForTests && recordFaultForTests(name)) faulted = name;
    }
    platform::Json json = {{"files", platform::Json::object()}};
    for (const auto& [n, d] : files) json["files"][n] = d;
    const auto written = !faulted.empty()
                             ? platform::Status<>(platform::Error{"injected write failure"})
                             : platform::TryWriteFileAtomically(persistentFolder / kFileName, platform::ToJsonText(json));
    if (!written) {
        const std::string what = batch.size() == 1 ? batch.begin()->first : std::to_string(batch.size()) + " files";
        platform::Log::Error("InstalledFiles: cannot record " + what + ": " + written.error().message);
        return false;
    }
    return true;
}

}  // namespace Redizad
