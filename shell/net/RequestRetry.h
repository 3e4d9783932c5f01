#pragma once
// The retry state of one request the shell repeats after failures: when the next attempt may go
// (platform::RetrySpacing: the first retry at once, then 0.5 s doubling to 30 s, with jitter) and
// which failure lines are written (platform::RepeatedLines: the first attempt of a run of the same
// fault writes its lines, the repeats are only counted, and the run is summed up as "… N more times"
// when another fault or a success ends it). A named retry also writes one short line per failed
// attempt (what it asks for, the address, what failed, the attempts so far and when the next goes),
// and keeps the latest failure of the process for the desktop host's time-out message. Owned by
// whatever repeats the request; main thread only (the latest failure is read under a lock).
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/core/RepeatedLines.h"
#include "platform/core/RetrySpacing.h"
#include "platform/engine/FrameTask.h"

namespace Redizad::NetWork {

class RequestRetry final {
public:
    RequestRetry() = default;
    explicit RequestRetry(platform::RetrySpacing spacing) : spacing(std::move(spacing)) {}
    // `what` names the request in its attempt lines ("upgrade check").
    explicit RequestRetry(std::string what, platform::RetrySpacing spacing = {})
        : spacing(std::move(spacing)), what(std::move(what)) {}

    // True when an attempt failing with `fault` would only repeat the current run, so its lines are
    // not to be written. For a failure that writes its lines before it is counted (an answer that
    // is read and logged, then refused).
    bool Repeats(std::string_view fault) const;
    // Counts one failed attempt and draws the pause before the next. `fault` names the failure the
    // same way whenever it recurs: no attempt number, no signed query (the client's own timings in
    // it are ignored). Returns true when it starts a new run and the caller writes the attempt's lines;
    // the summary of the run it ends is written first.
    bool Failed(std::string_view fault);
    // The same, for a named retry with the attempt's line: `address` is what it could not reach (no
    // query), `error` what failed.
    bool Failed(std::string_view fault, std::string_view address, std::string_view error);
    // Counts a failed attempt that writes no line of its own (a later attempt reports the fault).
    void FailedUnreported();
    // A success: the current run is summed up and the next failure is retried at once again.
    void Succeeded();
    // Writes the summary of the current run, if it had repeats, and ends it (the owner is done, or
    // another outcome is about to be logged).
    void Flush();

    // The pause drawn by the last failure, in seconds (0 before any, and for the first retry).
    double DelaySeconds() const { return delaySeconds; }
    // co_await Pause(): waits DelaySeconds() on the unscaled clock, at least until the next frame, so
    // a loop of failures that need no request cannot spin within one frame.
    platform::WaitRealSeconds Pause() const { return platform::WaitRealSeconds(delaySeconds); }
    int Failures() const { return spacing.Failures(); }

    // `text` with the numbers the HTTP client measures itself ("after 12 ms", "30001 milliseconds",
    // "0 bytes received") replaced by "N", as they differ at every attempt of the same fault, and line
    // breaks by spaces, so that the summary of a run is one line.
    static std::string StableText(std::string_view text);

    // The latest failure of any named retry that has not succeeded since, as one line: "upgrade check
    // of ADDRESS: N attempts failed, the last: ERROR"; nullopt when there is none.
    static std::optional<std::string> LatestFailure();

private:
    platform::RetrySpacing spacing;
    platform::RepeatedLines runs;
    std::optional<std::string> runFault;  // the stable text of the current run's fault
    double delaySeconds = 0;
    std::string what;  // empty: no attempt lines
};

}  // namespace Redizad::NetWork
