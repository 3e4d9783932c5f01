#pragma once
// The module's named-event hub. Listeners register per event type, on the main thread. An event is
// either delivered at once on the caller's thread (DispatchEventImmediately) or queued from any thread
// (DispatchEvent) and delivered on the main thread by the next frame step. The queue is guarded by the
// write side of a reader/writer lock; nobody waits for it longer than 200 ms, and an operation that
// cannot get it in time skips its locked work (a queued event is then lost and DispatchEvent says so).
// A thread that already holds the lock (a listener during the frame step) works under that hold.
// Bounded: the queue holds at most kMaxQueuedEvents, a frame step delivers at most
// kMaxDeliveriesPerFrame of the events queued before it began, and the module host shares one call
// deadline among the listeners of a step (openDeliveryWindow).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/RepeatedLines.h"
#include "shell/hotfix_host/ComponentSingleton.h"
#include "shell/hotfix_host/RediZadBaseEvent.h"

namespace Redizad {

// One listener. Two listeners with the same identity are the same listener (removal finds it by
// identity): a C++ caller passes any stable address, the module bindings the module function's.
struct EventListener {
    using Function = std::function<void(const std::shared_ptr<RediZadBaseEvent>&)>;
    const void* identity = nullptr;
    Function invoke;
};

class RediZadEventDispatcher final : public ComponentSingleton<RediZadEventDispatcher> {
public:
    static constexpr const char* kFullTypeName = "Redizad.RediZadEventDispatcher";
    static constexpr std::chrono::milliseconds kLockWait{200};
    // Events one frame step delivers at most; the rest keep their order and wait for the next frame.
    static constexpr std::size_t kMaxDeliveriesPerFrame = 4096;
    // Events the queue holds at most; DispatchEvent refuses more (false, logged once per run of refusals).
    static constexpr std::size_t kMaxQueuedEvents = 16384;
    // Bytes of an event type shown in a log line.
    static constexpr std::size_t kLoggedTypeBytes = 256;

    // A span of time that the listeners of one frame step share (the module host's: one call deadline
    // for all its listeners of the step). Once Spent() the step stops; the events left wait for the
    // next frame.
    class DeliveryWindow {
    public:
        virtual ~DeliveryWindow() = default;
        virtual bool Spent() const = 0;
    };
    // Opened by each frame step that has events to deliver and closed when it ends (main thread).
    // Unset, or returning none: the step is bounded by kMaxDeliveriesPerFrame alone.
    static inline std::function<std::unique_ptr<DeliveryWindow>()> openDeliveryWindow;

    void OnWake() override;
    // Delivers, in order, the events queued before the step began (at most kMaxDeliveriesPerFrame, and
    // while the delivery window lasts). Events the listeners queue meanwhile wait for the next frame, so
    // a listener that dispatches its own event cannot keep the step going. A listener that throws ends
    // the step: the error is logged, the events behind it wait for the next.
    void OnFrame() override;

    // Main thread only. A listener added to a type runs after those already there.
    void AddEventListener(const std::string& type, EventListener listener);
    // Removes the last listener with that identity; the type's entry goes when it is empty.
    void RemoveEventListener(const std::string& type, const void* identity);
    // Runs the type's listeners now on this thread, without the lock; false when the type has none.
    bool DispatchEventImmediately(const std::shared_ptr<RediZadBaseEvent>& evt);
    // Any thread. Queues the event for the next frame step; false (nothing queued) when its type has
    // no listener, the lock could not be had within 200 ms or the queue is full.
    bool DispatchEvent(const std::shared_ptr<RediZadBaseEvent>& evt);
    // Empties the queue (when the lock can be had) and then, in every case, the listener table.
    void clearEvent();

    // Events waiting for the frame step (0 when the lock cannot be had).
    std::size_t QueuedCount();

private:
    // One use of the write lock: takes it (bounded wait) or reuses this thread's existing hold.
    class LockHold {
    public:
        explicit LockHold(RediZadEventDispatcher& owner);
        ~LockHold();
        LockHold(const LockHold&) = delete;
        LockHold& operator=(const LockHold&) = delete;
        bool Acquired() const { return acquired; }

    private:
        RediZadEventDispatcher& owner;
        bool acquired = false;
        bool taken = false;  // taken here (released here) rather than reused
    };

    // Delivers the events queued before `stepBegan`, within the step's bounds; false when it stopped
    // short (a bound, or a listener that threw). Under the lock.
    bool DeliverQueuedBefore(std::uint64_t stepBegan);
    bool HasListeners(const std::string& type) const;
    std::vector<EventListener> ListenersOf(const std::string& type) const;
    // Moves on with every change of the listener table, so a copy of a type's listeners can be reused
    // while the table is as it was.
    std::uint64_t TableVersion() const { return tableVersion.load(std::memory_order_acquire); }

    std::shared_timed_mutex eventLock;
    std::atomic<std::thread::id> lockHolder{};
    // NOTE: the listener table has its own short lock: DispatchEvent reads it from other threads
    // while the main thread may change it, and listeners are never called under it.
    mutable std::mutex tableLock;
    std::map<std::string, std::vector<EventListener>> dicEvent;
    std::atomic<std::uint64_t> tableVersion{0};  // changed under tableLock
    struct Queued {
        std::shared_ptr<RediZadBaseEvent> event;
        std::uint64_t sequence = 0;  // order of queuing: a step delivers those queued before it began
    };
    // Under eventLock.
    std::deque<Queued> queueEvent;
    std::uint64_t nextSequence = 0;
    platform::RepeatedLines refusedLines;  // queue-full refusals
    platform::RepeatedLines stepLines;     // steps cut short by their bounds
};

// An event type as a log line shows it: cut to kLoggedTypeBytes on a character boundary.
std::string EventTypeForLog(const std::string& type);

}  // namespace Redizad
