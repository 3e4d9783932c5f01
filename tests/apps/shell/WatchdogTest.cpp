#include "apps/shell/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Redizad::Host::Watchdog;

TEST(Watchdog, FiresWhileTheOwningThreadIsStuck) {
    std::atomic<bool> fired{false};
    Watchdog watchdog(50ms, [&fired] { fired = true; });
    // The owner never looks at the clock: a frame that does not return.
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!fired && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(fired);
}

TEST(Watchdog, StoppedInTimeNeverFires) {
    std::atomic<bool> fired{false};
    {
        Watchdog watchdog(10s, [&fired] { fired = true; });
    }
    EXPECT_FALSE(fired);
}

}  // namespace
