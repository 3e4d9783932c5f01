// The update component's extraction of the shipped archive "abs1.zip" into the persistent data folder.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "platform/archive/ZipReader.h"
#include "platform/crypto/Sha1.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/PreferenceStore.h"
#include "platform/files/AtomicFile.h"
#include "platform/threads/ThreadPool.h"
#include "shell/boot/AppConfig.h"
#include "shell/boot/BundleOffset.h"
#include "shell/boot/LocalAppConfig.h"
#include "shell/boot/LocalFileRequest.h"
#include "shell/boot/SafeFileName.h"
#include "shell/boot/TextLines.h"
#include "shell/boot/Utils.h"
#include "shell/sdk/SDKInstance.h"
#include "shell/update/InstalledFiles.h"
#include "shell/update/LocalDigests.h"
#include "shell/update/VersionUpdater.h"

namespace Redizad {

using platform::Log;

namespace {

// Shared by the worker and the frame loop: the worker only increments the count and sets the flag
// last; the frame loop only reads them.
struct ExtractJob {
    std::filesystem::path archive;  // read in place by the worker: never whole in memory
    std::filesystem::path folder;
    std::set<std::string> names;
    std::atomic<int> unZipedCount{0};
    std::atomic<bool> unZipFinished{false};
};

std::string MapEntryName(std::string name) {
    auto replaceAll = [](std::string& text, std::string_view from, std::string_view to) {
        for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) {
            text.replace(pos, from.size(), to);
        }
    };
    if (name.find("hotfix.ab") != std::string::npos) {
        replaceAll(name, ".ab", ".dll");
    } else if (name.find("hotfixpdb.ab") != std::string::npos) {
        replaceAll(name, "hotfixpdb.ab", "hotfix.pdb");
    }
    return name;
}

// Large copy chunks: fewer system calls per file than the archive reader's default.
constexpr std::size_t kCopyChunkBytes = 256 * 1024;

// Writes one entry beside its target, hashing the bytes as they are written, and renames it into place
// (it and the folder are flushed once the whole batch is written). The digest when it was written,
// nullopt otherwise.
std::optional<std::string> ExtractOne(ExtractJob& job, const platform::ZipReader& zip, const platform::ZipEntry& entry,
                                      const std::string& name) {
    const auto target = SafePathInFolder(job.folder, name);
    auto writer = platform::AtomicFileWriter::TryOpen(*target);
    if (!writer) {
        Log::Error("解压失败 ： " + target->string() + " " + writer.error().message);
        return std::nullopt;
    }
    platform::Sha1Stream digest;
    bool writeFailed = false;
    const auto copied = zip.TryCopyEntry(
        entry,
        [&](std::span<const std::byte> chunk) {
            digest.Update(chunk);
            if (!writer->TryWrite(chunk)) {
                writeFailed = true;
                return false;
            }
            return true;
        },
        kCopyChunkBytes);
    if (!copied || writeFailed) {
        Log::Error("解压失败 ： " + target->string() + (copied ? std::string(" (write)") : " " + copied.error().message));
        return std::nullopt;  // the writer's destructor removes the temporary file; the old file stays
    }
    if (const auto committed = writer->TryCommitUnflushed(); !committed) {
        Log::Error("解压失败 ： " + target->string() + " " + committed.error().message);
        return std::nullopt;
    }
    Log::Info("解压 ： " + target->string());
    job.unZipedCount.fetch_add(1, std::memory_order_release);
    return platform::ToHex(digest.Finish());
}

// The batch's files are made durable (each file's data by the thread that wrote it, then the folder
// once) before the record names them, and the record is written once for the batch. Unrecorded, a file
// would never be loaded; a start cut short before the record finds the batch unrecorded (or torn,
// against an older record) and unpacks it again. `flushed` holds the first failed file flush, if any.
void RecordBatch(const ExtractJob& job, const std::map<std::string, std::string>& batch, platform::Status<> flushed) {
    if (batch.empty()) return;
    if (flushed) flushed = platform::TrySyncFolder(job.folder);
    if (!flushed) {
        Log::Error("解压失败 ： " + job.folder.string() + " " + flushed.error().message +
                   " (the installed-file record could not be written)");
        return;
    }
    if (!InstalledFiles::RecordAll(job.folder, batch)) {
        Log::Error("解压失败 ： " + job.folder.string() + " (the installed-file record could not be written)");
    }
}

// The entries of one batch, taken one at a time by every thread that extracts them.
struct ParallelWork {
    struct Item {
        platform::ZipEntry entry;
        std::string name;
        std::optional<std::string> digest;  // set when written
        platform::Status<> flushed;          // of the written file
    };
    std::vector<Item> items;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable allDone;
    std::size_t finished = 0;  // under mutex
};

void ExtractItems(ExtractJob& job, const platform::ZipReader& zip, ParallelWork& work) {
    std::vector<std::size_t> mine;
    for (std::size_t i; (i = work.next.fetch_add(1)) < work.items.size();) {
        auto& item = work.items[i];
        item.digest = ExtractOne(job, zip, item.entry, item.name);
        mine.push_back(i);
    }
    // This thread's files are flushed while the other threads still write theirs.
    for (const std::size_t i : mine) {
        auto& item = work.items[i];
        if (item.digest) item.flushed = platform::TryFlushFile(job.folder / item.name);
    }
    std::lock_guard lock(work.mutex);
    work.finished += mine.size();
    if (work.finished == work.items.size()) work.allDone.notify_all();
}

void ReportMissingArchive(const std::filesystem::path& archive) {
    Log::Error("读取解压文件失败: abs1.zip error=Cannot open file: " + archive.string());
}

void RunExtraction(const std::shared_ptr<ExtractJob>& job) {
    struct Finish {
        ExtractJob& job;
        ~Finish() { job.unZipFinished.store(true, std::memory_order_release); }
    } finish{*job};
    try {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(job->archive, ec)) {
            ReportMissingArchive(job->archive);
            return;
        }
        auto zip = platform::ZipReader::TryOpenFile(job->archive);
        if (!zip) {
            Log::Error("解压失败: abs1.zip " + zip.error().message);
            return;
        }
        auto work = std::make_shared<ParallelWork>();
        for (const auto& entry : zip->Entries()) {
            if (entry.isDirectory) continue;
            std::string name = MapEntryName(entry.name);
            if (job->names.count(name) == 0) continue;
            if (!IsSafeFileName(name)) {
                Log::Error("解压失败: unsafe entry name refused: " + entry.name);
                continue;
            }
            work->items.push_back({entry, std::move(name), std::nullopt, {}});
        }
        // Helpers on the pool each read the archive through their own reader; this worker takes part
        // too, so the batch completes even when no other worker is free.
        auto& pool = platform::Engine::Get().Pool();
        const unsigned helpers = std::min<unsigned>(pool.WorkerCount() - 1, static_cast<unsigned>(work->items.size()));
        for (unsigned h = 0; h < helpers; ++h) {
            pool.Submit([job, work] {
                if (auto own = platform::ZipReader::TryOpenFile(job->archive)) ExtractItems(*job, *own, *work);
            });
        }
        ExtractItems(*job, *zip, *work);
        std::unique_lock lock(work->mutex);
        work->allDone.wait(lock, [&] { return work->finished == work->items.size(); });
        std::map<std::string, std::string> batch;
        platform::Status<> flushed;
        for (auto& item : work->items) {
            if (!item.digest) continue;
            batch[item.name] = std::move(*item.digest);
            if (flushed && !item.flushed) flushed = item.flushed;
        }
        RecordBatch(*job, batch, flushed);
    } catch (const std::exception& e) {
        Log::Error(std::string("解压失败: abs1.zip ") + e.what());
    }
}

// Temporary files left by a process killed in the middle of a write; they are never real files.
void SweepPartialFiles(const std::filesystem::path& folder) {
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = item.path().filename().string();
        if (name.find(platform::kPartialFileMarker) != std::string::npos || name.find(".part-") != std::string::npos) {
            std::filesystem::remove(item.path(), ec);
        }
    }
}

}  // namespace

platform::FrameTask VersionUpdater::LoadABListFile() {
    auto request = SendLocalFileRequest(Utils::GetFileStreamingAssetsPath("ablist.txt"));
    co_await platform::WaitFor(request);
    if (!request->result) {
        Log::Error("读取解压文件失败: error=" + request->result.error().message);
        co_return;
    }
    for (const auto line : SplitLines(*request->result)) {
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        const auto fields = SplitDroppingEmpty(line, '|');
        if (fields.size() != 4) continue;
        std::string name = LowerAscii(fields[0]) + "." + std::string(fields[3]);
        verlistFilenames.push_back(std::move(name));
    }
}

void VersionUpdater::GenNeedCopyItemsEx(bool force) {
    const auto folder = platform::Engine::Get().PersistentDataPath();
    for (const auto& name : verlistFilenames) {
        if (!SafePathInFolder(folder, name)) {
            Log::Error("解压失败: unsafe file name refused: " + name);
            continue;
        }
        // A file that is missing, unrecorded or changed since it was recorded counts as missing.
        if (force || intactFiles.count(name) == 0) needCopyItemsEx.insert(name);
    }
}

platform::FrameTask VersionUpdater::StartExtractFiles() {
    auto& engine = platform::Engine::Get();
    SetDescText({}, false);
    ShowProgressBox(true);
    co_await LoadABListFile();
    const auto folder = engine.PersistentDataPath();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    SweepPartialFiles(folder);
    const bool force = IsForceCopy();
    intactFiles.clear();
    if (!force) {
        std::vector<std::string> names;
        for (const auto& name : verlistFilenames) names.push_back(IsSafeFileName(name) ? name : std::string());
        auto local = LocalDigests::Start(folder, std::move(names));
        co_await platform::WaitFor(local);
        for (std::size_t i = 0; i < local->names.size(); ++i) {
            if (local->Intact(i)) intactFiles.insert(local->names[i]);
        }
    }
    GenNeedCopyItemsEx(force);

    int written = 0;
    const std::filesystem::path archive = Utils::GetFileStreamingAssetsPath("abs1.zip");
    if (needCopyItemsEx.empty()) {
        // Nothing to extract: no worker, and the step goes on in this frame; a missing archive is
        // still reported.
        if (!std::filesystem::is_regular_file(archive, ec)) ReportMissingArchive(archive);
    } else {
        auto job = std::make_shared<ExtractJob>();
        job->archive = archive;
        job->folder = folder;
        job->names = needCopyItemsEx;
        engine.Pool().Submit([job] { RunExtraction(job); });
        const float total = static_cast<float>(needCopyItemsEx.size());
        while (!job->unZipFinished.load(std::memory_order_acquire)) {
            UpdateProgressBox(static_cast<float>(job->unZipedCount.load(std::memory_order_acquire)) / total * CopyPer);
            co_await platform::NextFrame();
        }
        written = job->unZipedCount.load();
    }
    unZipedCountSeen = written;
    if (written <= 0) {
        float t = 0;
        while (t < 0.5f) {
            co_await platform::EndOfFrame();
            t = std::min(t + engine.DeltaTime(), 0.5f);
            UpdateProgressBox(t / 0.5f * CopyPer);
        }
    }
    auto& prefs = engine.Preferences();
    prefs.SetInt(PrefVersion, SDKInstance::GetAppBuildCode());
    prefs.SetInt(PrefExtractFileVersion,
                 AppConfig::inst ? AppConfig::inst->ExtractFileVersion() : LocalAppConfig::ExtractFileVersion);
    extractionDone = true;
    OnExtractFilesEnd();
}

void VersionUpdater::OnExtractFilesEnd() {
    const int upgrade = upgradeResponse ? upgradeResponse->upgrade : 0;
    if (upgrade == 1 || upgrade == 4) {
        CreateHotfixFileList(ABListLines);
    } else {
        StartTask(DelayGoEnterpoint());
    }
}

}  // namespace Redizad
