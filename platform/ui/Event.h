#pragma once
// A list of listeners raised together (a button's click, a slider's value change). AddListener returns
// the Subscription that keeps the listener registered: the listener's owner holds it as a member, so it
// ends with the owner. Listeners may add or remove listeners while the event is raised (see Signal).
#include "platform/core/Signal.h"

namespace platform::ui {

template <class... Args>
class Event {
public:
    using Listener = typename Signal<Args...>::Listener;
    Subscription AddListener(Listener listener) { return signal.Subscribe(std::move(listener)); }
    int ListenerCount() const { return signal.ListenerCount(); }
    void Invoke(Args... args) const { signal.Raise(args...); }

private:
    Signal<Args...> signal;
};

}  // namespace platform::ui
