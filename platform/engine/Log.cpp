/*
 * Sends each log line to the console, an optional size-bounded file and the subscribed sinks, in
 * that order. All settings live in one process-wide state, and the static Log calls take its
 * mutex, so lines from different threads do not interleave. LogCapture is such a sink: it copies
 * lines into its own list under a second mutex, and its queries read that list.
 */
#include "platform/engine/Log.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

namespace platform {
namespace {

struct LogState {
    std::mutex mutex;
    // Built with a reference to the mutex above, so it has to stay declared after it.
    Signal<const LogLine&> sinks{mutex};
    bool console = true;
    bool enabled = true;
    std::FILE* file = nullptr;
    std::string filePath;
    LogFileOptions fileOptions;
    std::uint64_t fileBytes = 0;  // the file's size as written
};

LogState& State() {
    // Created on first use, so logging works even from another file's static initialisers.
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

// One line: the level's prefix, the text (whatever bytes it holds) and a line feed.
void WriteLine(std::FILE* out, LogLevel level, std::string_view text) {
    std::fputs(Prefix(level), out);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

// Under the state's lock. The current file becomes "<path>.1"; a new one starts. When the rename
// fails the file is started anew all the same: its bound matters more than its old lines.
void RotateFile(LogState& s) {
    std::fclose(s.file);
    std::error_code ec;
    std::filesystem::rename(s.filePath, s.filePath + ".1", ec);
    s.file = std::fopen(s.filePath.c_str(), ec ? "w" : "a");
    s.fileBytes = 0;
}

// Expects an open file. With rotateBytes 100 and 90 bytes written, an Info line "hello" takes 4 +
// 5 + 1 = 10 and still fits; one byte more would rotate first. An empty file never rotates, so a
// line longer than the limit is written whole.
void WriteToFile(LogState& s, LogLevel level, std::string_view text) {
    const std::uint64_t lineBytes = std::strlen(Prefix(level)) + text.size() + 1;
    if (s.fileOptions.rotateBytes != 0 && s.fileBytes > 0 && s.fileBytes + lineBytes > s.fileOptions.rotateBytes) {
        RotateFile(s);
        // The reopen failed: this line misses the file, and later ones skip it until OpenFile
        // succeeds.
        if (!s.file) return;
    }
    WriteLine(s.file, level, text);
    s.fileBytes += lineBytes;
}

}  // namespace

void Log::Write(LogLevel level, std::string_view text) {
    LogLine line{level, std::string(text)};
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.enabled) return;
    if (s.console) {
        WriteLine(level == LogLevel::Info ? stdout : stderr, level, text);
    }
    if (s.file) WriteToFile(s, level, text);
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

// The previous file is closed first, so a failed open leaves no log file at all.
bool Log::OpenFile(const std::string& path, LogFileOptions options) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = std::fopen(path.c_str(), "a");
    s.filePath = path;
    s.fileOptions = options;
    std::error_code ec;
    // Appending keeps the old contents, so the count starts from the size on disk, not from zero.
    const auto size = std::filesystem::file_size(path, ec);
    s.fileBytes = ec ? 0 : size;
    return s.file != nullptr;
}

void Log::CloseFile() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
}

LogCapture::LogCapture() {
    // The callback holds `this`, which is why a capture can't be copied. `sink` is the last member
    // and so is destroyed first, ending the subscription while `lines` and `mutex` still exist.
    sink = Log::AddSink([this](const LogLine& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    });
}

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

// Takes no lock itself: IndexOf locks the mutex, which is not recursive.
bool LogCapture::Contains(std::string_view fragment) const { return IndexOf(fragment) >= 0; }

// Counts matching lines, not occurrences; an empty fragment matches every line.
int LogCapture::Count(std::string_view fragment) const {
    std::lock_guard lock(mutex);
    int n = 0;
    for (const auto& l : lines) n += l.text.find(fragment) != std::string::npos ? 1 : 0;
    return n;
}

int LogCapture::IndexOf(std::string_view fragment, int from) const {
    std::lock_guard lock(mutex);
    // A negative `from` starts at 0; one past the end finds nothing.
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
