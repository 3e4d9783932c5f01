/*
 * Waits on its own thread for a stop signal or a deadline, whichever comes first.
 */
#include "apps/shell/Watchdog.h"

namespace Redizad::Host {

Watchdog::Watchdog(std::chrono::steady_clock::duration limit, std::function<void()> onExpired) {
    const auto until = std::chrono::steady_clock::now() + limit;
    thread = std::thread([this, until, onExpired = std::move(onExpired)] {
        std::unique_lock lock(mutex);
        // The predicate handles spurious wake-ups and a Stop() that came before the wait began.
        if (wake.wait_until(lock, until, [this] { return stopped; })) return;
        lock.unlock();
        onExpired();
    });
}

Watchdog::~Watchdog() { Stop(); }

void Watchdog::Stop() {
    {
        std::lock_guard lock(mutex);
        stopped = true;
    }
    wake.notify_all();
    // Joining waits for a running `onExpired`, which must therefore not call Stop(); the joinable
    // test permits repeated calls.
    if (thread.joinable()) thread.join();
}

}  // namespace Redizad::Host
