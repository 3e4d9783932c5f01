/*
 * Sends each log line to the console, an open file and the subscribed sinks, whose settings live
 * in one process-wide state behind a single mutex. Write holds that lock for the whole line, so a
 * setting never changes halfway through it. LogCapture uses the same sink path: it subscribes in
 * its constructor and copies incoming lines into its own list under a mutex of its own.
 */
#include "platform/engine/Log.h"

#include <cstdio>
#include <map>

namespace platform {
namespace {

struct LogState {
    std::mutex mutex;
    // The signal is constructed with mutex, so mutex has to stay declared above it.
    Signal<const LogLine&> sinks{mutex};
    bool console = true;
    bool enabled = true;
    std::FILE* file = nullptr;
};

LogState& State() {
    // Built on first use, so logging works even from the constructors of other static objects.
    static LogState state;
    return state;
}

const char* Prefix(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "[I] ";
        case LogLevel::Warning: return "[W] ";
        case LogLevel::Error: return "[E] ";
    }
    return "";
}

}  // namespace

void Log::Write(LogLevel level, std::string_view text) {
    LogLine line{level, std::string(text)};
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.enabled) return;
    if (s.console) {
        std::FILE* out = level == LogLevel::Info ? stdout : stderr;
        // The precision argument is needed because a string_view need not end in a zero byte.
        std::fprintf(out, "%s%.*s\n", Prefix(level), static_cast<int>(text.size()), text.data());
        std::fflush(out);
    }
    if (s.file) {
        std::fprintf(s.file, "%s%.*s\n", Prefix(level), static_cast<int>(text.size()), text.data());
        std::fflush(s.file);
    }
    s.sinks.Raise(line);
}

Subscription Log::AddSink(Sink sink) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.sinks.Subscribe(std::move(sink));
}

void Log::SetConsole(bool enabled) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.console = enabled;
}

void Log::SetEnabled(bool enabled) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.enabled = enabled;
}

bool Log::Enabled() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.enabled;
}

bool Log::OpenFile(const std::string& path) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.file) std::fclose(s.file);
    // If this open fails, the previous file is already closed and file is null, so output to a
    // file stops.
    s.file = std::fopen(path.c_str(), "a");
    return s.file != nullptr;
}

void Log::CloseFile() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
}

LogCapture::LogCapture() {
    sink = Log::AddSink([this](const LogLine& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    });
}

// Members are destroyed in reverse order, so sink ends the subscription before lines and mutex,
// which its callback uses, go away.
LogCapture::~LogCapture() = default;

std::vector<LogLine> LogCapture::Lines() const {
    std::lock_guard lock(mutex);
    return lines;
}

std::vector<std::string> LogCapture::Texts() const {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const auto& l : lines) out.push_back(l.text);
    return out;
}

bool LogCapture::Contains(std::string_view fragment) const { return IndexOf(fragment) >= 0; }

int LogCapture::Count(std::string_view fragment) const {
    std::lock_guard lock(mutex);
    int n = 0;
    for (const auto& l : lines) n += l.text.find(fragment) != std::string::npos ? 1 : 0;
    return n;
}

int LogCapture::IndexOf(std::string_view fragment, int from) const {
    std::lock_guard lock(mutex);
    // A negative from starts at 0; one past the last line gives -1.
    for (int i = from < 0 ? 0 : from; i < static_cast<int>(lines.size()); ++i) {
        if (lines[i].text.find(fragment) != std::string::npos) return i;
    }
    return -1;
}

void LogCapture::Clear() {
    std::lock_guard lock(mutex);
    lines.clear();
}

}  // namespace platform
