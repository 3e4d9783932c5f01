#pragma once
// Ends the run when the frame loop overruns its time-out, even when a frame never returns (a module
// that loops in native code, a blocked call): the loop's own check runs only between frames.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace Redizad::Host {

class Watchdog {
public:
    // `onExpired` runs on the watchdog's thread once `limit` has passed without Stop(); it is expected
    // to end the process.
    Watchdog(std::chrono::steady_clock::duration limit, std::function<void()> onExpired);
    ~Watchdog();  // stops it
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void Stop();

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool stopped = false;
    std::thread thread;
};

}  // namespace Redizad::Host
