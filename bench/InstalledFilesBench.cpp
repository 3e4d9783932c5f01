// The installed-file record at a real game's size.
//
// BM_RecordOneFile/N: one download's record (InstalledFiles::Record of one file, durable on return)
// with N files already recorded; the cost should not grow with N. "entries_after" is how many entries
// the record holds once the run is over (N when nothing was lost). BM_DurableWrite is the floor any
// durable record pays on this disk: a 4 KiB page written to a log file and flushed (fdatasync), as a
// commit to a write-ahead log is (the log's pages are reused after 1,000, as SQLite's are after a
// checkpoint).
//
// BM_WarmDigestPlan: the digest pass of a warm start over 30,000 recorded, untouched files
// (LocalDigests with the record trusted: no file is read), against BM_StatEveryFile, a plain stat() of
// the same files on one thread. "hashed" counts the files the pass had to read. .../first_of_process
// opens the record each time, as the first pass of a process does (the page check included);
// BM_ReadEntries is the record's share: the entries of the 30,000 names.
//
// Run: cmake --build build --target bench_installed_files && build/bench/bench_installed_files
// (files go to a scratch folder under /tmp, removed at exit; RZ_BENCH_DIR picks another parent).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "shell/update/InstalledFiles.h"
#include "shell/update/LocalDigests.h"

namespace {

using Redizad::InstalledFiles;

constexpr int kWarmFiles = 30000;

std::string Digest(int i) {
    std::string hex = std::to_string(i);
    return std::string(40 - hex.size(), 'A') + hex;
}

std::string Name(int i) { return "bundle_" + std::to_string(i) + ".ab"; }

// An engine (for its thread pool) on a scratch folder, made once for the whole run.
struct Scratch {
    std::filesystem::path root;
    std::unique_ptr<platform::Engine> engine;
    Scratch() {
        platform::Log::SetConsole(false);
        const char* parent = std::getenv("RZ_BENCH_DIR");
        std::string pattern = std::string(parent ? parent : "/tmp") + "/rz-bench-record-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        root = pattern;
        std::filesystem::create_directories(root / "package");
        platform::EngineOptions options;
        options.packageDir = root / "package";
        options.homeDir = root / "home";
        engine = std::make_unique<platform::Engine>(options);
    }
    ~Scratch() {
        engine.reset();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    // A folder of `count` files, all recorded with their stamps (made on first use).
    std::filesystem::path RecordedFolder(int count) {
        const auto folder = root / ("recorded-" + std::to_string(count));
        if (std::filesystem::exists(folder)) return folder;
        std::filesystem::create_directories(folder);
        std::map<std::string, std::string> batch;
        for (int i = 0; i < count; ++i) {
            const auto path = folder / Name(i);
            // Empty: a stamp is all the record keeps of a file, and 100,000 files take no data blocks.
            const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            if (fd < 0) std::abort();
            ::close(fd);
            batch[Name(i)] = Digest(i);
        }
        if (!InstalledFiles::RecordAll(folder, batch)) std::abort();
        return folder;
    }
};

Scratch& Shared() {
    static Scratch scratch;
    return scratch;
}

void BM_RecordOneFile(benchmark::State& state) {
    const int existing = static_cast<int>(state.range(0));
    const auto folder = Shared().RecordedFolder(existing);
    // The file of an entry already there, replaced by a new download each time.
    const std::string name = Name(existing / 2);
    int round = 0;
    for (auto _ : state) {
        if (!InstalledFiles::Record(folder, name, Digest(1000000 + (++round % 2)))) {
            state.SkipWithError("the record could not be written");
            break;
        }
    }
    state.counters["entries_after"] = static_cast<double>(InstalledFiles::Read(folder).size());
    // Put back what this run changed, for the next repetition.
    (void)InstalledFiles::Record(folder, name, Digest(existing / 2));
}
BENCHMARK(BM_RecordOneFile)->Arg(1)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<std::string> WarmNames() {
    std::vector<std::string> names;
    for (int i = 0; i < kWarmFiles; ++i) names.push_back(Name(i));
    return names;
}

void BM_DurableWrite(benchmark::State& state) {
    const auto path = Shared().root / "durable-write";
    const std::string page(4096, 'x');
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0) std::abort();
    std::int64_t written = 0;
    for (auto _ : state) {
        const off_t at = static_cast<off_t>(written++ % 1000) * static_cast<off_t>(page.size());
        if (::pwrite(fd, page.data(), page.size(), at) != static_cast<ssize_t>(page.size()) || ::fdatasync(fd) != 0) {
            state.SkipWithError("cannot write");
            break;
        }
    }
    ::close(fd);
}
BENCHMARK(BM_DurableWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WarmDigestPlan(benchmark::State& state) {
    const bool firstOfProcess = state.range(0) != 0;
    const auto folder = Shared().RecordedFolder(kWarmFiles);
    const auto names = WarmNames();
    int hashed = 0;
    for (auto _ : state) {
        if (firstOfProcess) InstalledFiles::CloseAll();
        auto job = Redizad::LocalDigests::Start(folder, names);
        while (!job->IsDone()) std::this_thread::yield();
        hashed = job->hashedCount.load();
    }
    state.counters["hashed"] = hashed;
}
BENCHMARK(BM_WarmDigestPlan)->ArgName("first_of_process")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadEntries(benchmark::State& state) {
    const auto folder = Shared().RecordedFolder(kWarmFiles);
    const auto names = WarmNames();
    std::size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const auto& entry : InstalledFiles::ReadEntries(folder, names)) found += entry.has_value();
    }
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_ReadEntries)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StatEveryFile(benchmark::State& state) {
    const auto folder = Shared().RecordedFolder(kWarmFiles);
    const auto names = WarmNames();
    for (auto _ : state) {
        int found = 0;
        for (const auto& name : names) {
            struct stat info {};
            found += ::stat((folder / name).c_str(), &info) == 0;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_StatEveryFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
