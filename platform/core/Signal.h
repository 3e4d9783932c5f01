#pragma once
// A list of listeners raised together, with owning subscriptions. Subscribe() returns a Subscription
// that removes its listener when it goes (destroyed, reset or assigned over), so a listener can never
// outlive the object that registered it. Main thread only, unless the signal is made with a guard: its
// subscriptions then take the guard while they remove their listener, and the owner takes it around
// Subscribe and Raise (the log's sinks, written from any thread).
//
// Listeners may subscribe and unsubscribe while the signal is raised: a listener removed during a raise
// is not called after that, one added during a raise is first called by the next raise. The signal may
// be destroyed before its subscriptions (they then do nothing), or by one of its own listeners.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace detail {
struct SignalCore {
    struct Slot {
        std::uint64_t id = 0;
        std::shared_ptr<void> listener;  // empty once removed during a raise
    };
    std::vector<Slot> slots;
    std::uint64_t nextId = 0;
    int raising = 0;
    bool holes = false;
    std::mutex* guard = nullptr;

    void Remove(std::uint64_t id);
    void Compact();
};

inline void SignalCore::Remove(std::uint64_t id) {
    std::unique_lock<std::mutex> lock;
    if (guard) lock = std::unique_lock(*guard);
    for (auto it = slots.begin(); it != slots.end(); ++it) {
        if (it->id != id) continue;
        if (raising > 0) {
            it->listener.reset();
            holes = true;
        } else {
            slots.erase(it);
        }
        return;
    }
}

inline void SignalCore::Compact() {
    if (raising > 0 || !holes) return;
    std::erase_if(slots, [](const Slot& s) { return !s.listener; });
    holes = false;
}
}  // namespace detail

// Owns one listener's place in a signal. Move-only; an empty Subscription owns nothing.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    Subscription(std::weak_ptr<detail::SignalCore> core, std::uint64_t id) : core(std::move(core)), id(id) {}
    Subscription(Subscription&& other) noexcept : core(std::move(other.core)), id(other.id) { other.core.reset(); }
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            Reset();
            core = std::move(other.core);
            id = other.id;
            other.core.reset();
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { Reset(); }

    // Removes the listener now (nothing when the signal is gone or this is empty).
    void Reset() {
        if (auto alive = core.lock()) alive->Remove(id);
        core.reset();
    }
    // True while the listener is registered with a signal that still exists.
    bool Active() const { return !core.expired(); }

private:
    std::weak_ptr<detail::SignalCore> core;
    std::uint64_t id = 0;
};

template <class... Args>
class Signal {
public:
    using Listener = std::function<void(Args...)>;

    Signal() = default;
    explicit Signal(std::mutex& guard) { core->guard = &guard; }
    // A move takes the listeners and their subscriptions along; the source is left empty. No copies:
    // a subscription belongs to one list.
    Signal(Signal&& other) : core(std::exchange(other.core, std::make_shared<detail::SignalCore>())) {}
    Signal& operator=(Signal&& other) {
        if (this != &other) core = std::exchange(other.core, std::make_shared<detail::SignalCore>());
        return *this;
    }
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    Subscription Subscribe(Listener listener) {
        const std::uint64_t id = ++core->nextId;
        core->slots.push_back({id, std::make_shared<Listener>(std::move(listener))});
        return Subscription(core, id);
    }
    int ListenerCount() const {
        int n = 0;
        for (const auto& s : core->slots) n += s.listener ? 1 : 0;
        return n;
    }
    void Raise(Args... args) const {
        const auto keep = core;  // a listener may destroy the signal itself
        ++keep->raising;
        const std::size_t count = keep->slots.size();
        for (std::size_t i = 0; i < count && i < keep->slots.size(); ++i) {
            const auto listener = keep->slots[i].listener;  // alive while it runs, even if it unsubscribes
            if (listener) (*static_cast<Listener*>(listener.get()))(args...);
        }
        --keep->raising;
        keep->Compact();
    }

private:
    std::shared_ptr<detail::SignalCore> core = std::make_shared<detail::SignalCore>();
};

}  // namespace platform
