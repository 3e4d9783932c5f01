#pragma once
// The retry state of one request the shell repeats after failures: when the next attempt may go
// (platform::RetrySpacing: the first retry at once, then 0.5 s doubling to 30 s, with jitter) and
// which failure lines are written (platform::RepeatedLines: the first attempt of a run of the same
// fault writes its lines, the repeats are only counted, and the run is summed up as "… N more times"
// when another fault or a success ends it). Owned by whatever repeats the request; main thread only.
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

    // True when an attempt failing with `fault` would only repeat the current run, so its lines are
    // not to be written. For a failure that writes its lines before it is counted (an answer that
    // is read and logged, then refused).
    bool Repeats(std::string_view fault) const;
    // Counts one failed attempt and draws the pause before the next. `fault` names the failure the
    // same way whenever it recurs: no attempt number, no signed query (the client's own timings in
    // it are ignored). Returns true when it starts a new run and the caller writes the attempt's lines;
    // the summary of the run it ends is written first.
    bool Failed(std::string_view fault);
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

private:
    platform::RetrySpacing spacing;
    platform::RepeatedLines runs;
    std::optional<std::string> runFault;  // the stable text of the current run's fault
    double delaySeconds = 0;
};

}  // namespace Redizad::NetWork
