/*
 * Drives module coroutines as frame tasks of a component. Start wraps a module function in a
 * coroutine and gives the owner a RunCoroutine task; each round resumes the coroutine, lets
 * ReadWait translate what it yielded, and waits accordingly. The task ends when the coroutine
 * finishes or fails, or when the runtime is gone.
 */
#include "shell/hotfix_host/IteratorAdapter.h"

#include <functional>

#include "platform/engine/FrameTask.h"
#include "platform/engine/Log.h"

namespace Redizad {
namespace {

enum class WaitFor { NextFrame, EndOfFrame, Seconds, RealSeconds, Until, Invalid };

// `seconds` counts only for the two timed kinds and `condition` only for Until.
struct Wait {
    WaitFor kind = WaitFor::NextFrame;
    double seconds = 0;
    interp::Ref condition;
};

Wait Make(WaitFor kind, double seconds = 0, interp::Ref condition = {}) {
    Wait w;
    w.kind = kind;
    w.seconds = seconds;
    w.condition = std::move(condition);
    return w;
}

Wait ReadWait(const std::vector<interp::Value>& yielded) {
    Wait w;
    if (yielded.empty() || yielded[0].IsNil()) return w;
    const interp::Value& v = yielded[0];
    if (auto s = v.AsNumber()) {
        w.kind = WaitFor::Seconds;
        w.seconds = *s;
        return w;
    }
    auto table = v.AsRef();
    if (!table) return Make(WaitFor::Invalid);
    const std::string kind = table->Field("kind").AsText().value_or("");
    const interp::Value value = table->Field("value");
    if (kind == "nextFrame") return w;
    if (kind == "endOfFrame") return Make(WaitFor::EndOfFrame);
    if (kind == "seconds" || kind == "realSeconds") {
        if (!value.AsNumber()) return Make(WaitFor::Invalid);
        return Make(kind == "seconds" ? WaitFor::Seconds : WaitFor::RealSeconds, *value.AsNumber());
    }
    if (kind == "until" && value.AsRef()) return Make(WaitFor::Until, 0, *value.AsRef());
    return Make(WaitFor::Invalid);
}

// Returns a test where true ends the wait. A result that AsBool cannot read counts as false, so
// the coroutine goes on waiting.
std::function<bool()> ConditionOf(std::weak_ptr<ModuleRuntime> weak, interp::Ref condition) {
    return [weak = std::move(weak), condition = std::move(condition)] {
        std::shared_ptr<ModuleRuntime> rt = weak.lock();
        if (!rt || !rt->IsAlive()) return true;  // the next resume ends the task
        auto r = rt->Call(condition, {}, "IteratorAdapter: wait condition failed");
        // A failing condition stops waiting rather than blocking the coroutine forever.
        return !r || r->AsBool().value_or(false);
    };
}

// NOTE: parameters by value; no shared_ptr to the runtime is held across a wait. The waits are an
// if-chain on purpose: with co_await inside a switch, g++ 12 destroyed a local twice (seen under
// AddressSanitizer).
platform::FrameTask RunCoroutine(std::weak_ptr<ModuleRuntime> weak, interp::Coroutine co) {
    for (;;) {
        // Declared outside the block below because the wait needs them after the block has
        // released the runtime and the yielded values.
        WaitFor kind = WaitFor::NextFrame;
        double seconds = 0;
        std::function<bool()> condition;
        {
            std::shared_ptr<ModuleRuntime> rt = weak.lock();
            // Tested again in each round, since the runtime may have been disposed during the
            // previous wait.
            if (!rt || !rt->IsAlive() || !co.IsSuspended()) co_return;
            interp::ResumeResult r = co.Resume();
            if (r.status == interp::ResumeResult::Status::Failed) {
                ModuleRuntime::LogError("IteratorAdapter: module coroutine failed", r.error);
                co_return;
            }
            if (r.status == interp::ResumeResult::Status::Finished) co_return;
            Wait wait = ReadWait(r.values);
            kind = wait.kind;
            seconds = wait.seconds;
            if (kind == WaitFor::Until) condition = ConditionOf(weak, wait.condition);
        }
        if (kind == WaitFor::EndOfFrame) {
            co_await platform::EndOfFrame();
        } else if (kind == WaitFor::Seconds) {
            co_await platform::WaitSeconds(seconds);
        } else if (kind == WaitFor::RealSeconds) {
            co_await platform::WaitRealSeconds(seconds);
        } else if (kind == WaitFor::Until) {
            platform::WaitUntil until(std::move(condition));
            co_await until;
        } else {
            // An unreadable yield does not end the coroutine: it is logged, and the coroutine
            // resumes a frame later.
            if (kind == WaitFor::Invalid) {
                platform::Log::Warning("IteratorAdapter: a module coroutine yielded an unknown wait; waiting one frame");
            }
            co_await platform::NextFrame();
        }
    }
}

}  // namespace

// Returns the owner's task number, or 0 when no coroutine could be started. The runtime must be
// owned by a shared_ptr; otherwise weak_from_this is empty and the task ends before its first
// resume.
std::uint64_t IteratorAdapter::Start(ModuleRuntime& runtime, platform::Component& owner, const interp::Ref& function) {
    if (!runtime.IsAlive()) return 0;
    auto co = runtime.Domain().CreateCoroutine(function);
    if (!co) {
        ModuleRuntime::LogError("IteratorAdapter: cannot start a module coroutine", co.error());
        return 0;
    }
    return owner.StartTask(RunCoroutine(runtime.weak_from_this(), *co));
}

}  // namespace Redizad
