#pragma once
// Folds a run of identical failure lines into one: the first line of a run is written, its repeats
// are only counted, and the run is summed up ("… 37 more times") when a different line comes, when the
// failing operation succeeds, or when the owner is done. A server that fails the same way for an hour
// then costs two log lines, not one per attempt.
//
// Single-owner use (not locked); the owner passes the lines it would have logged.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class RepeatedLines final {
public:
    struct Out {
        std::optional<std::string> summary;  // the sum of the run this line ended, to log first
        std::optional<std::string> line;     // the line itself, when it starts a new run
    };

    // A line the owner wants to log.
    Out Add(std::string_view text) {
        Out out;
        if (running && text == last) {
            ++repeats;
            return out;
        }
        out.summary = Flush();
        last.assign(text);
        running = true;
        out.line = last;
        return out;
    }
    // Ends the current run (a success, or the owner going away): the summary to log, if any repeats.
    std::optional<std::string> Flush() {
        std::optional<std::string> summary;
        if (running && repeats > 0) summary = Summary(last, repeats);
        running = false;
        repeats = 0;
        last.clear();
        return summary;
    }
    int Repeats() const { return repeats; }

    // "<line> … N more times", the line cut to a short head so the summary stays one readable line.
    static std::string Summary(std::string_view line, int repeats) {
        constexpr std::size_t kHead = 200;
        std::string head(line.substr(0, kHead));
        // Never cut inside a UTF-8 sequence.
        while (!head.empty() && head.size() < line.size() && (static_cast<unsigned char>(line[head.size()]) & 0xC0) == 0x80)
            head.pop_back();
        if (head.size() < line.size()) head += "…";
        return head + " … " + std::to_string(repeats) + (repeats == 1 ? " more time" : " more times");
    }

private:
    std::string last;
    bool running = false;
    int repeats = 0;
};

}  // namespace platform
