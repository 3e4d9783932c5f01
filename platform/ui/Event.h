#pragma once
// A list of listeners raised together (a button's click, a slider's value change). Listeners may add
// or remove listeners while the event is raised; changes take effect on the next raise.
#include <functional>
#include <map>

namespace platform::ui {

template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;
    int AddListener(Listener listener) {
        listeners[++nextId] = std::move(listener);
        return nextId;
    }
    void RemoveListener(int id) { listeners.erase(id); }
    void RemoveAllListeners() { listeners.clear(); }
    int ListenerCount() const { return static_cast<int>(listeners.size()); }
    void Invoke(Args... args) const {
        const auto copy = listeners;
        for (const auto& [id, listener] : copy) {
            if (listener) listener(args...);
        }
    }

private:
    std::map<int, Listener> listeners;
    int nextId = 0;
};

}  // namespace platform::ui
