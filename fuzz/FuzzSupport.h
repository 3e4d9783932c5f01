#pragma once
// What the fuzz targets share: a quiet log, one engine per process on scratch folders, and scratch
// files. Everything lives for the whole process; the scratch root is removed at exit.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace platform {
class Engine;
}

namespace rzfuzz {

// The fuzz input as text (bytes unchanged).
inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Console output off; log lines are still formatted and handed to the sinks.
void QuietLog();

// The process's engine, made on first use on empty package and home folders with two worker threads.
platform::Engine& SharedEngine();

// The shell's process-wide service state as at process start: SDK orchestrator statics, server-delivered
// settings, festival ids, the module call queue, fresh recording SDK stand-ins.
void ResetServiceState();

// Destroys every scene object of the shared engine and runs one frame, which sweeps them.
void ClearScene();

// An empty folder under the scratch root: emptied when it exists, made when it does not.
std::filesystem::path FreshFolder(std::string_view name);

// Writes the whole file, replacing it; false when it cannot be written.
bool WriteFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace rzfuzz
