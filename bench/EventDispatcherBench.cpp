// The module's event hub (RediZadEventDispatcher) posted to from 4 threads while the frame loop
// delivers, against a plain queue doing the same work: a std::mutex around a vector that the main
// thread swaps out and delivers to one listener. Each iteration posts kEvents events and ends when the
// last one has been delivered on the main thread.
#include <benchmark/benchmark.h>

#include <any>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "shell/hotfix_host/RediZadEventDispatcher.h"

namespace {

using Redizad::RediZadBaseEvent;

constexpr int kThreads = 4;
constexpr int kEvents = 20000;

std::shared_ptr<RediZadBaseEvent> MakeEvent(int i) {
    return std::make_shared<RediZadBaseEvent>("bench", std::vector<std::any>{i});
}

// Runs `post(i)` for kEvents events spread over kThreads threads, and `deliver()` on this thread until
// `delivered` reaches kEvents.
void PostAndDeliver(const std::function<void(int)>& post, const std::function<void()>& deliver,
                    const std::atomic<int>& delivered) {
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = t; i < kEvents; i += kThreads) post(i);
        });
    }
    while (delivered.load(std::memory_order_relaxed) < kEvents) deliver();
    for (auto& s : senders) s.join();
}

// An engine on a throw-away home folder, for the hub's scene object.
struct BenchEngine {
    std::filesystem::path root;
    std::unique_ptr<platform::Engine> engine;
    BenchEngine() {
        platform::Log::SetConsole(false);
        char pattern[] = "/tmp/rz-bench-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        root = pattern;
        std::filesystem::create_directories(root / "package");
        platform::EngineOptions options;
        options.packageDir = root / "package";
        options.homeDir = root / "home";
        options.workerThreads = 2;
        engine = std::make_unique<platform::Engine>(options);
    }
    ~BenchEngine() {
        engine.reset();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

void BM_EventDispatcherFromFourThreads(benchmark::State& state) {
    BenchEngine bench;
    auto* hub = bench.engine->CreateObject("Hub")->AddComponent<Redizad::RediZadEventDispatcher>();
    std::atomic<int> delivered{0};
    std::atomic<int> lost{0};
    hub->AddEventListener("bench", {&delivered, [&](const std::shared_ptr<RediZadBaseEvent>&) {
                                        delivered.fetch_add(1, std::memory_order_relaxed);
                                    }});
    for (auto _ : state) {
        delivered = 0;
        PostAndDeliver([&](int i) { if (!hub->DispatchEvent(MakeEvent(i))) ++lost; },
                       [&] { bench.engine->Step(1.0f / 60.0f); }, delivered);
    }
    if (lost.load() > 0) state.SkipWithError("events were lost: the lock was not had within 200 ms");
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_EventDispatcherFromFourThreads)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_MutexAndVectorFromFourThreads(benchmark::State& state) {
    std::mutex mutex;
    std::vector<std::shared_ptr<RediZadBaseEvent>> queue;
    std::vector<std::shared_ptr<RediZadBaseEvent>> taken;
    std::atomic<int> delivered{0};
    const std::function<void(const std::shared_ptr<RediZadBaseEvent>&)> listener =
        [&](const std::shared_ptr<RediZadBaseEvent>&) { delivered.fetch_add(1, std::memory_order_relaxed); };
    for (auto _ : state) {
        delivered = 0;
        PostAndDeliver(
            [&](int i) {
                auto e = MakeEvent(i);
                std::lock_guard lock(mutex);
                queue.push_back(std::move(e));
            },
            [&] {
                {
                    std::lock_guard lock(mutex);
                    taken.swap(queue);
                }
                for (const auto& e : taken) listener(e);
                taken.clear();
            },
            delivered);
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_MutexAndVectorFromFourThreads)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
