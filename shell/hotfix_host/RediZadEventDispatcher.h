#pragma once
// The module's named-event hub. Listeners register per event type, on the main thread. An event is
// either delivered at once on the caller's thread (DispatchEventImmediately) or queued from any thread
// (DispatchEvent) and delivered on the main thread by the next frame step. The queue is guarded by the
// write side of a reader/writer lock; nobody waits for it longer than 200 ms, and an operation that
// cannot get it in time skips its locked work (a queued event is then lost and DispatchEvent says so).
// A thread that already holds the lock (a listener during the frame step) works under that hold.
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

    void OnWake() override;
    // Delivers every queued event; events queued by listeners meanwhile are delivered in the same step.
    // A listener that throws ends the step: the error is logged, the events behind it wait for the next.
    void OnFrame() override;

    // Main thread only. A listener added to a type runs after those already there.
    void AddEventListener(const std::string& type, EventListener listener);
    // Removes the last listener with that identity; the type's entry goes when it is empty.
    void RemoveEventListener(const std::string& type, const void* identity);
    // Runs the type's listeners now on this thread, without the lock; false when the type has none.
    bool DispatchEventImmediately(const std::shared_ptr<RediZadBaseEvent>& evt);
    // Any thread. Queues the event for the next frame step; false (nothing queued) when its type has
    // no listener or the lock could not be had within 200 ms.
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
    std::deque<std::shared_ptr<RediZadBaseEvent>> queueEvent;
};

}  // namespace Redizad
