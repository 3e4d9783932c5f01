#include "platform/files/WriteFault.h"

#include <atomic>

namespace platform::files {
namespace {

// Writers run on several pool threads at once; the counters are the only shared state.
std::atomic<int> failAt{0};  // 0: disarmed
std::atomic<int> writes{0};
std::atomic<bool> tripped{false};

}  // namespace

void FailWriteAfter(int n) {
    tripped.store(false);
    writes.store(0);
    failAt.store(n > 0 ? n : 0);
}

bool WriteFaultTripped() { return tripped.load(); }

namespace detail {

bool FailThisWrite() {
    const int at = failAt.load();
    if (at == 0) return false;
    if (tripped.load() || writes.fetch_add(1) + 1 >= at) {
        tripped.store(true);
        return true;
    }
    return false;
}

bool WritesDead() { return failAt.load() != 0 && tripped.load(); }

}  // namespace detail
}  // namespace platform::files
