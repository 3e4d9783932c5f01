/*
 * Tracks the failures of a repeated request: how long to wait next and which log lines to write.
 * Each failure draws a pause from the spacing and passes its text, stripped of varying
 * measurements, to the run counter, which tells a new fault from a repeat. A success closes the
 * run and resets the spacing. Named retries also share one process-wide latest failure, guarded by
 * a mutex.
 */
#include "shell/net/RequestRetry.h"

#include <array>
#include <cstdio>
#include <mutex>

#include "platform/engine/Log.h"

namespace Redizad::NetWork {
namespace {

// The latest failure of a named retry, and the retry it belongs to (only compared, never used).
struct Latest {
    const RequestRetry* owner = nullptr;
    std::string text;
};
std::mutex latestMutex;
Latest latest;

}  // namespace

bool RequestRetry::Repeats(std::string_view fault) const {
    // Only compares and changes nothing, so it can be asked before Failed counts the same attempt.
    return runFault && StableText(fault) == *runFault;
}

bool RequestRetry::Failed(std::string_view fault) {
    delaySeconds = spacing.NextDelaySeconds();
    std::string stable = StableText(fault);
    const auto out = runs.Add(stable);
    if (out.summary) platform::Log::Warning(*out.summary);
    runFault = std::move(stable);
    return out.line.has_value();
}

bool RequestRetry::Failed(std::string_view fault, std::string_view address, std::string_view error) {
    // Must come first: it counts this attempt and draws the pause, both of which the line below
    // reports.
    const bool starts = Failed(fault);
    if (what.empty()) return starts;
    const int attempts = spacing.Failures();
    const std::string counted = std::to_string(attempts) + (attempts == 1 ? " attempt" : " attempts");
    char next[48] = "at once";
    if (delaySeconds > 0) std::snprintf(next, sizeof next, "in %.1f s", delaySeconds);
    std::string failure = StableText(error);
    while (!failure.empty() && failure.back() == ' ') failure.pop_back();
    platform::Log::Warning(what + ": " + std::string(address) + " failed: " + failure + "; " + counted +
                           " so far, next try " + next);
    std::lock_guard lock(latestMutex);
    // The newest failure of any named retry overwrites the one before, whichever retry that came
    // from.
    latest = {this, what + " of " + std::string(address) + ": " + counted + " failed, the last: " + failure};
    return starts;
}

// Leaves the current run open, so the same fault reported later still counts as its repeat.
void RequestRetry::FailedUnreported() { delaySeconds = spacing.NextDelaySeconds(); }

void RequestRetry::Succeeded() {
    Flush();
    spacing.Reset();
    delaySeconds = 0;
    std::lock_guard lock(latestMutex);
    // Clears the entry only if it is this retry's own; another request's failure must outlive this
    // success.
    if (latest.owner == this) latest = {};
}

std::optional<std::string> RequestRetry::LatestFailure() {
    std::lock_guard lock(latestMutex);
    if (!latest.owner) return std::nullopt;
    return latest.text;
}

void RequestRetry::Flush() {
    if (const auto summary = runs.Flush()) platform::Log::Warning(*summary);
    runFault.reset();
}

// Makes two attempts with the same fault compare equal: "status 503 after 120 ms" and "status 503
// after 95 ms" both become "status 503 after N ms", while the 503 stays and keeps it apart from a
// 404.
std::string RequestRetry::StableText(std::string_view text) {
    static constexpr std::array<std::string_view, 3> kMeasured = {" ms", " milliseconds", " bytes received"};
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\r' || text[i] == '\n') {
            out += ' ';  // the summary of a run stays one line
            ++i;
            continue;
        }
        if (text[i] < '0' || text[i] > '9') {
            out += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        bool measured = false;
        // Tested after the whole run of digits, so a number is replaced or kept as a unit, never
        // in part.
        for (const auto unit : kMeasured) measured = measured || text.substr(end).starts_with(unit);
        if (measured) {
            out += 'N';
        } else {
            out.append(text.substr(i, end - i));
        }
        i = end;
    }
    return out;
}

}  // namespace Redizad::NetWork
