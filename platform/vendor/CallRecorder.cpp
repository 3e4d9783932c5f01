/*
 * Stores received calls for later queries and delivers delayed events by counting frames down.
 * Later() queues an event and subscribes to the current engine's frame pump; Pump() then runs
 * whatever has fallen due.
 */
#include "platform/vendor/CallRecorder.h"

#include <algorithm>

#include "platform/engine/Engine.h"

namespace platform {

CallRecorder::~CallRecorder() = default;

std::vector<VendorCall> CallRecorder::CallsTo(const std::string& method) const {
    std::vector<VendorCall> out;
    for (const auto& c : calls) {
        if (c.method == method) out.push_back(c);
    }
    return out;
}

int CallRecorder::CountOf(const std::string& method) const {
    return static_cast<int>(
        std::count_if(calls.begin(), calls.end(), [&](const VendorCall& c) { return c.method == method; }));
}

std::vector<std::string> CallRecorder::Methods() const {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.method);
    return out;
}

std::string CallRecorder::Trace() const {
    std::string out;
    for (const auto& c : calls) {
        out += c.method + "(";
        for (std::size_t i = 0; i < c.args.size(); ++i) out += (i ? ", " : "") + c.args[i];
        out += ")\n";
    }
    return out;
}

void CallRecorder::Later(int frames, std::function<void()> event) {
    if (frames <= 0) {
        event();
        return;
    }
    Engine* now = Engine::Current();
    // When the current engine has changed, the subscription moves to the new one, and events
    // already queued keep their remaining counts.
    if (now != engine) {
        pump.Reset();
        engine = now;
        if (engine) pump = engine->AddFramePump([this] { Pump(); });
    }
    pending.push_back({frames, std::move(event)});
}

void CallRecorder::Pump() {
    // Events handed in while these run wait for a later frame.
    std::vector<std::function<void()>> due;
    for (auto it = pending.begin(); it != pending.end();) {
        // An event queued with 2 drops to 1 at the first pump and runs at the second, when it
        // reaches 0.
        if (--it->frames <= 0) {
            due.push_back(std::move(it->event));
            it = pending.erase(it);
        } else {
            ++it;
        }
    }
    // Run after the scan, because an event may call Later() and grow `pending`, which would
    // invalidate the iterator.
    for (auto& event : due) event();
}

}  // namespace platform
