#include "shell/hotfix_host/RediZadEventDispatcher.h"

#include <algorithm>
#include <exception>

#include "platform/core/Utf8.h"
#include "platform/engine/Log.h"

namespace Redizad {

using platform::Log;

namespace {

void LogFolded(platform::RepeatedLines& lines, const std::string& text) {
    auto out = lines.Add(text);
    if (out.summary) Log::Warning(*out.summary);
    if (out.line) Log::Warning(*out.line);
}

void FlushFolded(platform::RepeatedLines& lines) {
    if (auto summary = lines.Flush()) Log::Warning(*summary);
}

}  // namespace

std::string EventTypeForLog(const std::string& type) {
    const std::string_view head = platform::Utf8PrefixBytes(type, RediZadEventDispatcher::kLoggedTypeBytes);
    return head.size() == type.size() ? type : std::string(head) + "…";
}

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
    if (queueEvent.size() >= kMaxQueuedEvents) {
        // One line for the whole flood: it is summed up once the queue has drained.
        LogFolded(refusedLines, "RediZadEventDispatcher: the queue holds " + std::to_string(kMaxQueuedEvents) +
                                    " events, its limit; a dispatched event is dropped");
        return false;
    }
    queueEvent.push_back({evt, nextSequence++});
    return true;
}

void RediZadEventDispatcher::OnFrame() {
    LockHold hold(*this);
    if (!hold.Acquired() || queueEvent.empty()) return;
    if (DeliverQueuedBefore(nextSequence)) FlushFolded(stepLines);
    if (queueEvent.empty()) FlushFolded(refusedLines);
}

bool RediZadEventDispatcher::DeliverQueuedBefore(std::uint64_t stepBegan) {
    std::unique_ptr<DeliveryWindow> window = openDeliveryWindow ? openDeliveryWindow() : nullptr;
    // Each event is delivered to the listeners its type has when it is taken (those removed since it
    // was queued miss it); the copy of the last type's listeners serves while the table is unchanged.
    std::vector<EventListener> listeners;
    std::string listenersType;
    std::uint64_t listenersVersion = 0;
    bool haveListeners = false;
    std::size_t delivered = 0;
    while (!queueEvent.empty() && queueEvent.front().sequence < stepBegan) {
        if (delivered == kMaxDeliveriesPerFrame) {
            LogFolded(stepLines, "RediZadEventDispatcher: a frame delivers at most " +
                                     std::to_string(kMaxDeliveriesPerFrame) +
                                     " events; the rest wait for the next frame");
            return false;
        }
        if (window && window->Spent()) {
            LogFolded(stepLines,
                      "RediZadEventDispatcher: the listeners of this frame used up the module's call time "
                      "limit; the rest wait for the next frame");
            return false;
        }
        ++delivered;
        std::shared_ptr<RediZadBaseEvent> evt = std::move(queueEvent.front().event);
        queueEvent.pop_front();
        if (!haveListeners || listenersType != evt->type || listenersVersion != TableVersion()) {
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
                Log::Error("RediZadEventDispatcher: listener of \"" + EventTypeForLog(evt->type) +
                           "\" failed: " + e.what());
                return false;
            } catch (...) {
                Log::Error("RediZadEventDispatcher: listener of \"" + EventTypeForLog(evt->type) + "\" failed");
                return false;
            }
        }
    }
    return true;
}

void RediZadEventDispatcher::clearEvent() {
    {
        LockHold hold(*this);
        if (hold.Acquired()) {
            queueEvent.clear();
            FlushFolded(refusedLines);
        }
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
