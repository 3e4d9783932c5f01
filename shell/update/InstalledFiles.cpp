#include "shell/update/InstalledFiles.h"

#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/engine/Log.h"
#include "platform/files/AtomicFile.h"
#include "platform/json/Json.h"

namespace Redizad {

namespace {
std::mutex& RecordMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, std::string> ReadUnlocked(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    std::ifstream in(folder / InstalledFiles::kFileName, std::ios::binary);
    if (!in) return files;
    std::ostringstream text;
    text << in.rdbuf();
    const auto json = platform::TryParseJson(text.str());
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
    std::lock_guard lock(RecordMutex());
    auto files = ReadUnlocked(persistentFolder);
    files[name] = digest;
    platform::Json json = {{"files", platform::Json::object()}};
    for (const auto& [n, d] : files) json["files"][n] = d;
    const bool fault = recordFaultForTests && recordFaultForTests(name);
    const auto written = fault ? platform::Status<>(platform::Error{"injected write failure"})
                               : platform::TryWriteFileAtomically(persistentFolder / kFileName, platform::ToJsonText(json));
    if (!written) {
        platform::Log::Error("InstalledFiles: cannot record " + name + ": " + written.error().message);
        return false;
    }
    return true;
}

}  // namespace Redizad
