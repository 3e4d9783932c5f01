/*
 * Checks how many workers a pool gets, by default and on request, and that queued work is finished
 * before the pool is gone. For the default size, the allowed CPUs are read from the affinity mask,
 * a forked child narrows its own mask and builds a pool, and the worker count comes back as the
 * child's exit status. An exit status holds only eight bits, which is why sizes are capped at 253.
 */
#include "platform/threads/ThreadPool.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace {

// The CPUs this test may run on, in order.
std::vector<int> AllowedCpus() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    EXPECT_EQ(::sched_getaffinity(0, sizeof(mask), &mask), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &mask)) cpus.push_back(cpu);
    }
    return cpus;
}

// A child process limited to the first `count` allowed CPUs builds a default pool and exits with its
// size (255 when something failed), so the test process keeps its own mask.
int PoolSizeUnderMask(std::size_t count) {
    const auto cpus = AllowedCpus();
    const pid_t child = ::fork();
    if (child == 0) {
        cpu_set_t mask;
        CPU_ZERO(&mask);
        // Picks from the allowed CPUs instead of counting from zero: with CPUs 4 and 5 allowed, a
        // count of 1 selects CPU 4. A count above the list's size selects them all.
        for (std::size_t i = 0; i < count && i < cpus.size(); ++i) CPU_SET(cpus[i], &mask);
        if (::sched_setaffinity(0, sizeof(mask), &mask) != 0) ::_exit(255);
        unsigned size = 0;
        {
            // Built only after the mask is narrowed, and in its own scope because _exit runs no
            // destructors.
            platform::ThreadPool pool;
            std::atomic<int> ran{0};
            for (int i = 0; i < 8; ++i) pool.Submit([&] { ++ran; });
            pool.WaitIdle();
            size = ran.load() == 8 ? pool.WorkerCount() : 254;
        }
        ::_exit(static_cast<int>(std::min(size, 253u)));
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal gives -1, which no expected size equals.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ThreadPool, DefaultSizeIsTheCpusTheProcessMayRunOn) {
    const std::size_t allowed = AllowedCpus().size();
    ASSERT_GE(allowed, 1u);
    // With one CPU allowed, all three rounds expect 1; with eight, they expect 1, 2 and 8.
    for (std::size_t cpus : {std::size_t{1}, std::size_t{2}, allowed}) {
        SCOPED_TRACE(cpus);
        const auto expected = static_cast<int>(std::min({cpus, allowed, std::size_t{253}}));
        EXPECT_EQ(PoolSizeUnderMask(cpus), expected);
    }
    EXPECT_EQ(platform::ThreadPool::UsableCpus(), std::min<unsigned>(static_cast<unsigned>(allowed),
                                                                     std::thread::hardware_concurrency()));
}

TEST(ThreadPool, AnExplicitSizeIsKeptAndQueuedWorkFinishesBeforeTheDestructorReturns) {
    std::atomic<int> ran{0};
    {
        platform::ThreadPool pool(3);
        EXPECT_EQ(pool.WorkerCount(), 3u);
        // There is no WaitIdle here, so the destructor alone must drain the queue. The counter is
        // declared outside the scope because workers still use it then.
        for (int i = 0; i < 100; ++i) pool.Submit([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 100);
}

}  // namespace
