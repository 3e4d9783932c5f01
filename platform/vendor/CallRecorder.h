#pragma once
// The memory of a recording stand-in: every call it received, with its arguments as text, in order.
// It also raises the SDK's events late, the way a real SDK does: an event handed to Later() runs on the
// main thread, from the frame pump of the engine current at that moment, after the given number of
// frames.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Signal.h"

namespace platform {

class Engine;

struct VendorCall {
    std::string method;
    std::vector<std::string> args;
};

class CallRecorder {
public:
    CallRecorder() = default;
    CallRecorder(const CallRecorder&) = delete;
    CallRecorder& operator=(const CallRecorder&) = delete;
    virtual ~CallRecorder();

    const std::vector<VendorCall>& Calls() const { return calls; }
    std::vector<VendorCall> CallsTo(const std::string& method) const;
    int CountOf(const std::string& method) const;
    // The method names in call order.
    std::vector<std::string> Methods() const;
    void ClearCalls() { calls.clear(); }
    // Every call as one line "Method(a, b)": what a stand-in would print.
    std::string Trace() const;

    // Runs `event` at the frame pump `frames` frames from now (1: the next frame; 0 or less: at once).
    // Events due at the same frame run in the order they were handed in.
    void Later(int frames, std::function<void()> event);
    int PendingEvents() const { return static_cast<int>(pending.size()); }

protected:
    void Record(std::string method, std::vector<std::string> args = {}) {
        calls.push_back({std::move(method), std::move(args)});
    }

private:
    struct Pending {
        int frames;
        std::function<void()> event;
    };
    void Pump();

    std::vector<VendorCall> calls;
    std::vector<Pending> pending;
    Engine* engine = nullptr;  // whose frame pump delivers; set at the first Later()
    Subscription pump;
};

}  // namespace platform
