/*
 * Reads, parses, writes and lists files for the pack tools, with failures raised as exceptions.
 * JSON reading goes through the plain byte reader, and the atomic write goes through the plain
 * write before its rename. Nothing is kept between calls.
 */
#include "FileUtil.h"

#include <fstream>
#include <stdexcept>

#include "platform/files/FileRead.h"

namespace Redizad::Pack {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& file) {
    // The release's sources: pictures, sounds, the module; none comes near this.
    constexpr std::uint64_t kMaxSourceBytes = 1024ull * 1024 * 1024;
    auto data = platform::TryReadFile(file, kMaxSourceBytes);
    if (!data) throw std::runtime_error("cannot read " + file.string() + ": " + data.error().message);
    return std::move(data).value();
}

platform::Json ReadJsonFile(const fs::path& file) {
    static constexpr platform::JsonLimits kSourceLimits{64 * 1024 * 1024, 512, 1000000};
    auto json = platform::TryParseJson(ReadFile(file), kSourceLimits);
    if (!json) throw std::runtime_error(file.string() + ": " + json.error().message);
    return std::move(json).value();
}

void WriteFile(const fs::path& file, std::string_view data) {
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.close();
    // Checked only after close, so a failed open, a short write and a failed final flush all end
    // here.
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

void WriteFileAtomic(const fs::path& file, std::string_view data) {
    fs::path temp = file;
    // The temporary name stays in the target's folder, so the rename does not cross file systems.
    temp += ".partial";
    WriteFile(temp, data);
    fs::rename(temp, file);
}

std::map<std::string, fs::path> ListFiles(const fs::path& dir) {
    std::map<std::string, fs::path> files;
    if (!fs::is_directory(dir)) return files;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        const std::string leaf = it->path().filename().string();
        if (!leaf.empty() && leaf[0] == '.') {
            // Without this the walk would skip only the folder's own entry and still list files
            // inside it, such as "index" in ".git".
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file()) continue;
        files.emplace(fs::relative(it->path(), dir).generic_string(), it->path());
    }
    return files;
}

}  // namespace Redizad::Pack
