#pragma once
// What the fuzz targets share: a quiet log, one engine per process on scratch folders, and scratch
// files. Everything lives for the whole process; the scratch root is removed at exit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {
class Engine;
}

namespace rzfuzz {

// The fuzz input as text (bytes unchanged).
inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Reads a fuzz input as a run of choices; past the end every read gives zero, so any input is a whole
// program of choices.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
    bool Empty() const { return at >= size; }
    std::uint8_t Byte() { return at < size ? data[at++] : 0; }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Byte() | Byte() << 8); }
    // One of `count` choices (count > 0).
    std::size_t Pick(std::size_t count) { return U16() % count; }
    // The next bytes of the input as they are: a length byte, then up to that many (at most maxBytes).
    std::string Bytes(std::size_t maxBytes) {
        const std::size_t n = std::min<std::size_t>(Byte() % (maxBytes + 1), size - std::min(at, size));
        std::string out(reinterpret_cast<const char*>(data) + std::min(at, size), n);
        at += n;
        return out;
    }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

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
