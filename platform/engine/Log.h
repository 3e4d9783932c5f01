#pragma once
// The engine's log: three levels, any number of sinks (console, file, an in-memory capture for tests).
// Thread-safe: lines may come from worker threads. Patterns use positional "{0}" fields; booleans
// print as "True"/"False", the way the shell's log lines have always shown them.
#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Signal.h"

namespace platform {

enum class LogLevel { Info, Warning, Error };

// How the log file is kept (Log::OpenFile).
struct LogFileOptions {
    // When a line would take the file past this size, the file becomes "<path>.1" (replacing the one
    // kept before) and a new one is started: the log takes at most about twice this on disk. 0: never.
    std::uint64_t rotateBytes = std::uint64_t{32} << 20;
};

struct LogLine {
    LogLevel level = LogLevel::Info;
    std::string text;
};

namespace detail {
template <class T>
decltype(auto) LogArg(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return value ? std::string_view("True") : std::string_view("False");
    } else {
        return (value);
    }
}
}  // namespace detail

class Log final {
public:
    using Sink = std::function<void(const LogLine&)>;

    static void Info(std::string_view text) { Write(LogLevel::Info, text); }
    static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    static void Error(std::string_view text) { Write(LogLevel::Error, text); }
    static void Write(LogLevel level, std::string_view text);

    // Formats a "{0} {1}" pattern. A pattern that does not match its arguments yields the pattern
    // itself followed by the arguments, never an exception.
    template <class... Args>
    static std::string Format(std::string_view pattern, const Args&... args) {
        try {
            return fmt::format(fmt::runtime(pattern), detail::LogArg(args)...);
        } catch (const fmt::format_error&) {
            return std::string(pattern);
        }
    }

    // Sinks; the console sink is on by default (SetConsole(false) silences it, e.g. in tests).
    // A sink stays while its Subscription lives; it may be called from any thread.
    static Subscription AddSink(Sink sink);
    static void SetConsole(bool enabled);
    // Switches all output off or on (every sink, the console and the file). On by default.
    static void SetEnabled(bool enabled);
    static bool Enabled();
    // Appends every line to a file (the desktop host's --log), rotated as `options` say.
    static bool OpenFile(const std::string& path, LogFileOptions options = {});
    static void CloseFile();
};

// Captures log lines while it lives; tests read them line by line.
class LogCapture final {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> Lines() const;
    std::vector<std::string> Texts() const;
    bool Contains(std::string_view fragment) const;
    int Count(std::string_view fragment) const;
    // Index of the first line at or after `from` containing `fragment`, or -1.
    int IndexOf(std::string_view fragment, int from = 0) const;
    void Clear();

private:
    mutable std::mutex mutex;
    std::vector<LogLine> lines;
    Subscription sink;
};

}  // namespace platform
