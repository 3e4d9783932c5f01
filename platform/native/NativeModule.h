#pragma once
// The platform's native code-module loader: a shared library (see NativeModuleAbi.h) loaded from bytes
// and called by type and method name. The bytes are written to a new private file (mode 0600) in a
// folder of the caller's choosing, loaded, and the file is removed at once; the library stays mapped
// until the last NativeModule that holds it is gone. Every call works on a fresh instance of its type,
// destroyed when the call returns. The table a library exports is checked (version, counts, names)
// before anything is called. Main thread only. Failures are error values naming what went wrong.
//
// NOTE: loading runs the library's own initialisers: only load bytes that were checked against a
// trusted digest first. Native code cannot be sandboxed.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/Result.h"

namespace platform {

// What a loaded module may ask of its host. Unset members answer nothing (no log, no object).
struct NativeHostCalls {
    // level: 0 info, 1 warning, 2 error.
    std::function<void(int level, std::string_view text)> log;
    // The name of the scene object with this id, or nullopt when it is gone or unknown.
    std::function<std::optional<std::string>(std::uint64_t objectId)> objectName;
};

class NativeModule final {
public:
    // Limits on a library's table: more types, methods or longer names are refused.
    static constexpr std::uint32_t kMaxTypes = 1024;
    static constexpr std::uint32_t kMaxMethodsPerType = 256;
    static constexpr std::uint32_t kMaxTextArguments = 16;
    static constexpr std::size_t kMaxNameLength = 256;
    // Bytes beyond this are refused before anything is written.
    static constexpr std::size_t kMaxModuleBytes = std::size_t{256} << 20;

    // Writes `bytes` to a private file under `folder` (created mode 0700 when missing), loads it and reads
    // its table. An error when the folder or the file cannot be written, the bytes are no loadable
    // library, the entry symbol is missing or the table is malformed (the library is then unloaded).
    static Result<std::shared_ptr<NativeModule>> LoadFromBytes(std::span<const std::uint8_t> bytes,
                                                               const std::filesystem::path& folder,
                                                               NativeHostCalls host = {});
    ~NativeModule();
    NativeModule(const NativeModule&) = delete;
    NativeModule& operator=(const NativeModule&) = delete;

    bool HasType(std::string_view type) const;

    // Creates a fresh instance of `type`, calls the one method named `method` with the texts in order and
    // destroys the instance. An error for an unknown type or method, a name shared by several methods,
    // a method that takes another number or kind of arguments, a failed factory or a failed call.
    [[nodiscard]] Status<> InvokeWithTexts(std::string_view type, std::string_view method,
                                           std::span<const std::string> texts);
    // The same for a method that takes one scene object, passed as an opaque handle the module can hand
    // back to NativeHostCalls::objectName.
    [[nodiscard]] Status<> InvokeWithObject(std::string_view type, std::string_view method, std::uint64_t objectId);

    // Libraries loaded (successfully or not) in this process: lets tests prove a load never happened.
    static std::uint64_t LoadAttempts();

private:
    struct Impl;
    explicit NativeModule(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl;
};

}  // namespace platform
