/*
 * Takes events from whoever raises them to the listeners of their type, either by a direct call on
 * the caller's thread or through a queue that OnFrame empties. eventLock guards the queue and
 * stays held while OnFrame runs listeners; tableLock guards the listener table just long enough to
 * read, copy or change it. tableLock may be taken under eventLock, but eventLock is not waited for
 * under tableLock, and that order has to stay.
 */
#include "shell/hotfix_host/RediZadEventDispatcher.h"

#include <exception>

#include "platform/engine/Log.h"

namespace Redizad {

using platform::Log;

RediZadEventDispatcher::LockHold::LockHold(RediZadEventDispatcher& o) : owner(o) {
    // Only this thread stores its own id here, so the test holds even while other threads write
    // lockHolder. Without it a listener that queues an event during OnFrame would wait for a lock
    // its own thread has.
    if (owner.lockHolder.load() == std::this_thread::get_id()) {
        acquired = true;
        return;
    }
    // A free lock is taken without reading the clock; only a held one is waited for.
    // NOTE: a system-clock deadline on purpose: the steady-clock wait maps to a lock call that
    // ThreadSanitizer does not know, so every use would be reported as a race.
    if (owner.eventLock.try_lock() || owner.eventLock.try_lock_until(std::chrono::system_clock::now() + kLockWait)) {
        owner.lockHolder.store(std::this_thread::get_id());
        acquired = true;
        taken = true;
    }
}

RediZadEventDispatcher::LockHold::~LockHold() {
    if (!taken) return;
    // Cleared before the unlock: done after it, the store could wipe the id of the next holder,
    // whose nested uses would then wait for themselves.
    owner.lockHolder.store(std::thread::id());
    owner.eventLock.unlock();
}

void RediZadEventDispatcher::OnWake() {
    ComponentSingleton<RediZadEventDispatcher>::OnWake();
}

bool RediZadEventDispatcher::HasListeners(const std::string& type) const {
    std::lock_guard<std::mutex> hold(tableLock);
    const auto it = dicEvent.find(type);
    return it != dicEvent.end() && !it->second.empty();
}

std::vector<EventListener> RediZadEventDispatcher::ListenersOf(const std::string& type) const {
    std::lock_guard<std::mutex> hold(tableLock);
    auto it = dicEvent.find(type);
    return it == dicEvent.end() ? std::vector<EventListener>() : it->second;
}

void RediZadEventDispatcher::AddEventListener(const std::string& type, EventListener listener) {
    std::lock_guard<std::mutex> hold(tableLock);
    dicEvent[type].push_back(std::move(listener));
    tableVersion.fetch_add(1, std::memory_order_release);
}

void RediZadEventDispatcher::RemoveEventListener(const std::string& type, const void* identity) {
    std::lock_guard<std::mutex> hold(tableLock);
    auto it = dicEvent.find(type);
    if (it == dicEvent.end()) return;
    auto& list = it->second;
    for (auto l = list.rbegin(); l != list.rend(); ++l) {
        if (l->identity == identity) {
            // base() of a reverse iterator points one past its element, hence the next(). With
            // identities [A, B, A], removing A finds index 2 first and leaves [A, B].
            list.erase(std::next(l).base());
            break;
        }
    }
    if (list.empty()) dicEvent.erase(it);
    tableVersion.fetch_add(1, std::memory_order_release);
}

bool RediZadEventDispatcher::DispatchEventImmediately(const std::shared_ptr<RediZadBaseEvent>& evt) {
    if (!evt) return false;
    // A copy, so a listener may add or remove listeners while the loop runs; one removed meanwhile
    // is still called. Exceptions pass to the caller here, unlike in OnFrame.
    const auto listeners = ListenersOf(evt->type);
    if (listeners.empty()) return false;
    for (const auto& l : listeners) {
        if (l.invoke) l.invoke(evt);
    }
    return true;
}

bool RediZadEventDispatcher::DispatchEvent(const std::shared_ptr<RediZadBaseEvent>& evt) {
    if (!evt || !HasListeners(evt->type)) return false;
    LockHold hold(*this);
    if (!hold.Acquired()) return false;
    queueEvent.push_back(evt);
    return true;
}

void RediZadEventDispatcher::OnFrame() {
    LockHold hold(*this);
    if (!hold.Acquired()) return;
    // Each event is delivered to the listeners its type has when it is taken (those removed since it
    // was queued miss it); the copy of the last type's listeners serves while the table is unchanged.
    std::vector<EventListener> listeners;
    std::string listenersType;
    std::uint64_t listenersVersion = 0;
    bool haveListeners = false;
    while (!queueEvent.empty()) {
        // Taken off the queue before any listener runs, since a listener may queue more events or
        // clear the queue under this same hold.
        std::shared_ptr<RediZadBaseEvent> evt = std::move(queueEvent.front());
        queueEvent.pop_front();
        if (!haveListeners || listenersType != evt->type || listenersVersion != TableVersion()) {
            // The version is read before the copy. If the table changes in between, the copy is
            // newer than its number and is merely fetched again; the other order could keep a
            // stale copy.
            listenersVersion = TableVersion();
            listeners = ListenersOf(evt->type);
            listenersType = evt->type;
            haveListeners = true;
        }
        for (const auto& l : listeners) {
            if (!l.invoke) continue;
            try {
                l.invoke(evt);
            } catch (const std::exception& e) {
                Log::Error("RediZadEventDispatcher: listener of \"" + evt->type + "\" failed: " + e.what());
                return;
            } catch (...) {
                Log::Error("RediZadEventDispatcher: listener of \"" + evt->type + "\" failed");
                return;
            }
        }
    }
}

void RediZadEventDispatcher::clearEvent() {
    {
        // The inner scope ends this hold before tableLock is taken.
        LockHold hold(*this);
        if (hold.Acquired()) queueEvent.clear();
    }
    std::lock_guard<std::mutex> hold(tableLock);
    dicEvent.clear();
    tableVersion.fetch_add(1, std::memory_order_release);
}

std::size_t RediZadEventDispatcher::QueuedCount() {
    LockHold hold(*this);
    return hold.Acquired() ? queueEvent.size() : 0;
}

}  // namespace Redizad
