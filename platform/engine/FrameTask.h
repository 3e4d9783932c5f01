#pragma once
// Frame-loop tasks: C++20 coroutines that wait for the next frame, the end of the frame, seconds of game
// or real time, a condition, an operation's completion, or another task. A task is started by a
// component (Component::StartTask), runs at once up to its first wait, and is resumed by the frame loop.
// It ends when it returns or when its component is destroyed; the component outlives every task it
// owns, so `this` stays valid across co_await in a member coroutine.
//
// NOTE: pass coroutine parameters by value and never write a capturing lambda coroutine: the captures
// live in the lambda object, which is gone after the first suspension.
// NOTE: g++ 12 may destroy a temporary of a co_await expression twice. Never build a lambda with
// owning captures (a shared_ptr, a string) inside the expression: use `co_await WaitFor(op)`, whose
// lambda is made in an ordinary function. A lambda that captures only `this` is safe.
#include <coroutine>
#include <functional>
#include <memory>

namespace platform {

// Done: an operation's completion (WaitFor), the one wait that may also end between frames.
enum class WaitKind { None, NextFrame, EndOfFrame, Seconds, RealSeconds, Until, Done };

// The state of one started task: which coroutine to resume next and what it is waiting for.
struct TaskRoot {
    std::coroutine_handle<> top;       // the outermost coroutine, owned by the root
    std::coroutine_handle<> resumeAt;  // the innermost coroutine that suspended
    WaitKind wait = WaitKind::None;
    double until = 0;                  // Seconds / RealSeconds: resume once the clock reaches this
    long long frame = 0;               // frame in which the wait was registered
    std::function<bool()> condition;   // Until, Done
    // Done waits ended outside the task phase (before a frame's end or between frames): the frame
    // being counted and how many in it.
    long long earlyResumeFrame = -1;
    int earlyResumes = 0;
    bool finished = false;
    bool cancelled = false;
    bool running = false;
    std::uint64_t ownerId = 0;
};

class FrameTask {
public:
    struct promise_type {
        TaskRoot* root = nullptr;
        std::coroutine_handle<> continuation;

        FrameTask get_return_object() { return FrameTask(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                auto& p = h.promise();
                if (p.continuation) return p.continuation;
                if (p.root) p.root->finished = true;
                return std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };

    FrameTask() = default;
    explicit FrameTask(std::coroutine_handle<promise_type> h) : handle(h) {}
    FrameTask(FrameTask&& other) noexcept : handle(other.handle) { other.handle = {}; }
    FrameTask& operator=(FrameTask&& other) noexcept {
        if (this != &other) {
            if (handle) handle.destroy();
            handle = other.handle;
            other.handle = {};
        }
        return *this;
    }
    ~FrameTask() {
        if (handle) handle.destroy();
    }
    bool Valid() const { return static_cast<bool>(handle); }

    // Awaiting a task runs it at once inside the awaiting one; the awaiter resumes when it returns.
    struct ChildAwaiter {
        std::coroutine_handle<promise_type> child;
        bool await_ready() const noexcept { return !child || child.done(); }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> parent) noexcept {
            child.promise().root = parent.promise().root;
            child.promise().continuation = parent;
            return child;
        }
        void await_resume() noexcept {}
    };
    ChildAwaiter operator co_await() && { return ChildAwaiter{handle}; }

    // Hands the coroutine over to a root (used by the engine when the task is started).
    std::coroutine_handle<promise_type> Release() {
        auto h = handle;
        handle = {};
        return h;
    }

private:
    std::coroutine_handle<promise_type> handle;
};

namespace detail {
double TaskClockTime();
double TaskClockRealTime();
long long TaskClockFrame();

inline void Suspend(std::coroutine_handle<FrameTask::promise_type> h, WaitKind kind) {
    TaskRoot* root = h.promise().root;
    root->resumeAt = h;
    root->wait = kind;
    root->frame = TaskClockFrame();
}
}  // namespace detail

// co_await NextFrame(): resume in the next frame's task phase.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<FrameTask::promise_type> h) { detail::Suspend(h, WaitKind::NextFrame); }
    void await_resume() const noexcept {}
};

// co_await EndOfFrame(): resume after this frame's late step (or the next frame's, between frames).
struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<FrameTask::promise_type> h) { detail::Suspend(h, WaitKind::EndOfFrame); }
    void await_resume() const noexcept {}
};

// co_await WaitSeconds(s): resume on the first frame whose game time (scaled) is at least start + s.
struct WaitSeconds {
    double seconds = 0;
    explicit WaitSeconds(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<FrameTask::promise_type> h) {
        detail::Suspend(h, WaitKind::Seconds);
        h.promise().root->until = detail::TaskClockTime() + seconds;
    }
    void await_resume() const noexcept {}
};

// co_await WaitRealSeconds(s): the same on the unscaled clock (unaffected by the time scale).
struct WaitRealSeconds {
    double seconds = 0;
    explicit WaitRealSeconds(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<FrameTask::promise_type> h) {
        detail::Suspend(h, WaitKind::RealSeconds);
        h.promise().root->until = detail::TaskClockRealTime() + seconds;
    }
    void await_resume() const noexcept {}
};

namespace detail {
// Suspends until `condition` holds, as a wait of `Kind`.
template <WaitKind Kind>
struct ConditionWait {
    std::function<bool()> condition;
    explicit ConditionWait(std::function<bool()> c) : condition(std::move(c)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<FrameTask::promise_type> h) {
        Suspend(h, Kind);
        h.promise().root->condition = std::move(condition);
    }
    void await_resume() const noexcept {}
};
}  // namespace detail

// co_await WaitUntil(cond): checked once per frame from the next frame on; resumes when it is true.
struct WaitUntil : detail::ConditionWait<WaitKind::Until> {
    using ConditionWait::ConditionWait;
};

// co_await WaitDone(done): the wait for an operation's completion. Checked in every frame's task phase
// from the next frame on, before each frame's end-of-frame tasks, and between frames whenever the host
// runs Engine::RunCompletedWaits, so a completion costs no frame of its own. It always suspends, even
// when `done` already holds, so a retry loop cannot run away inside one task step.
struct WaitDone : detail::ConditionWait<WaitKind::Done> {
    using ConditionWait::ConditionWait;
};

// Anything with IsDone() (an HTTP request, a bundle load, a pool job): resumes once it is done (see
// WaitDone).
template <class Operation>
WaitDone WaitFor(std::shared_ptr<Operation> op) {
    return WaitDone([op] { return op->IsDone(); });
}

}  // namespace platform
