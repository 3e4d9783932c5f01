// The update component's extraction of the shipped archive "abs1.zip" into the persistent data folder.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>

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
#include "shell/update/LaunchHealth.h"
#include "shell/update/LocalDigests.h"
#include "shell/update/PoolWork.h"
#include "shell/update/VersionUpdater.h"

namespace Redizad {

using platform::Log;

namespace {

// Shared by the worker and the frame loop: the worker only increments the count and sets the flag
// last; the frame loop only reads them.
struct ExtractJob {
    std::filesystem::path archive;  // read in place by the worker: never whole in memory
    std::filesystem::path folder;
    NameSet names;                  // the files to extract
    std::atomic<int> unZipedCount{0};
    std::atomic<bool> unZipFinished{false};
    std::atomic<bool> moduleRecorded{false};  // "hotfix.dll" was written and recorded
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

// Large copy chunks: an entry up to this size is inflated whole and written in one call.
constexpr std::size_t kCopyChunkBytes = 256 * 1024;
// Files made durable and recorded together. Bounds what a batch holds in memory (its names and digests)
// whatever the archive's size; the next batch is written while this one is recorded.
constexpr std::size_t kBatchFiles = 4096;

// One batch of entries, taken one at a time by every thread that extracts them. Each thread flushes
// the files it wrote, while the others may still write theirs, before it counts them finished.
struct Batch {
    struct Item {
        std::uint32_t entry = 0;                     // index in the archive
        std::string name;                            // in the persistent data folder
        std::optional<platform::Sha1Digest> digest;  // set when written
    };
    std::shared_ptr<const platform::ZipReader> zip;
    std::vector<Item> items;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable allDone;
    std::size_t finished = 0;    // under mutex
    platform::Status<> flushed;  // under mutex: the first failed flush of a thread's files
};

// Writes one entry beside its target, hashing the bytes as they are written, and renames it into place;
// its data starts on its way to disk at once, and the same thread flushes it once its share of the batch
// is written. The digest when it was written, nullopt otherwise.
std::optional<platform::Sha1Digest> ExtractOne(ExtractJob& job, const platform::ZipReader& zip,
                                               const platform::ZipEntry& entry, const std::string& name) {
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
    return digest.Finish();
}

// A thread's share of a batch. Its files are flushed with one flush of the file system, not one per
// file: each file's flush is a flush of the disk, which for thousands of small files costs more than
// writing them.
void ExtractShare(ExtractJob& job, Batch& batch) {
    const auto& entries = batch.zip->Entries();
    std::size_t taken = 0;
    bool wrote = false;
    for (std::size_t i; (i = batch.next.fetch_add(1)) < batch.items.size();) {
        auto& item = batch.items[i];
        item.digest = ExtractOne(job, *batch.zip, entries[item.entry], item.name);
        wrote |= item.digest.has_value();
        ++taken;
    }
    auto flushed = wrote ? platform::TrySyncFileSystem(job.folder) : platform::Status<>{};
    std::lock_guard lock(batch.mutex);
    if (batch.flushed && !flushed) batch.flushed = std::move(flushed);
    batch.finished += taken;
    if (batch.finished == batch.items.size()) batch.allDone.notify_all();
}

// The batch's files are durable (flushed by the threads that wrote them, with the folder's entries)
// before the record names them, and the record is written once for the batch. Unrecorded, a file would
// never be loaded; a start cut short before the record finds the batch unrecorded (or torn, against an
// older record) and unpacks it again. One failed flush leaves the whole batch unrecorded.
void RecordBatch(ExtractJob& job, const Batch& done) {
    std::map<std::string, std::string> batch;
    for (const auto& item : done.items) {
        if (item.digest) batch[item.name] = platform::ToHex(*item.digest);
    }
    if (batch.empty()) return;
    if (!done.flushed) {
        Log::Error("解压失败 ： " + job.folder.string() + " " + done.flushed.error().message +
                   " (the installed-file record could not be written)");
        return;
    }
    if (!InstalledFiles::RecordAll(job.folder, batch)) {
        Log::Error("解压失败 ： " + job.folder.string() + " (the installed-file record could not be written)");
        return;
    }
    if (batch.count("hotfix.dll")) job.moduleRecorded.store(true, std::memory_order_release);
}

// The entries to write, in archive order: those whose mapped name is wanted. Of two entries with one
// name, the later one is written, as it would replace the earlier one in a pass over the archive.
std::vector<std::uint32_t> ChooseEntries(ExtractJob& job, const platform::ZipReader& zip) {
    const auto& entries = zip.Entries();
    std::vector<std::uint32_t> chosen;
    std::vector<bool> taken(job.names.size());
    for (std::size_t i = entries.size(); i-- > 0;) {
        const auto& entry = entries[i];
        if (entry.isDirectory) continue;
        const std::string name = MapEntryName(entry.name);
        const std::size_t wanted = job.names.IndexOf(name);
        if (wanted == job.names.size() || taken[wanted]) continue;
        taken[wanted] = true;
        if (!IsSafeFileName(name)) {
            Log::Error("解压失败: unsafe entry name refused: " + entry.name);
            continue;
        }
        chosen.push_back(static_cast<std::uint32_t>(i));
    }
    std::reverse(chosen.begin(), chosen.end());
    job.names.clear();
    return chosen;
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
        // The archive is opened once; its directory serves every thread.
        auto opened = platform::ZipReader::TryOpenFile(job->archive);
        if (!opened) {
            Log::Error("解压失败: abs1.zip " + opened.error().message);
            return;
        }
        const auto zip = std::make_shared<const platform::ZipReader>(std::move(opened).value());
        const auto chosen = ChooseEntries(*job, *zip);
        // Helpers on the pool take part in each batch; this worker does too, so every batch completes
        // even when no other worker is free.
        auto& pool = platform::Engine::Get().Pool();
        std::shared_ptr<Batch> previous;
        for (std::size_t first = 0; first < chosen.size(); first += kBatchFiles) {
            auto batch = std::make_shared<Batch>();
            batch->zip = zip;
            const std::size_t last = std::min(chosen.size(), first + kBatchFiles);
            batch->items.reserve(last - first);
            for (std::size_t k = first; k < last; ++k) {
                batch->items.push_back({chosen[k], MapEntryName(zip->Entries()[chosen[k]].name), std::nullopt});
            }
            const unsigned helpers =
                std::min<unsigned>(pool.WorkerCount() - 1, static_cast<unsigned>(batch->items.size() - 1));
            for (unsigned h = 0; h < helpers; ++h) {
                pool.Submit([job, batch] { ExtractShare(*job, *batch); });
            }
            if (previous) RecordBatch(*job, *previous);
            ExtractShare(*job, *batch);
            std::unique_lock lock(batch->mutex);
            batch->allDone.wait(lock, [&] { return batch->finished == batch->items.size(); });
            previous = std::move(batch);
        }
        if (previous) RecordBatch(*job, *previous);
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

// The file names of the shipped list, appended to `names`.
void ReadShippedNames(std::string_view list, NameList& names) {
    std::string name;
    for (const auto line : SplitLines(list)) {
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        const auto fields = SplitDroppingEmpty(line, '|');
        if (fields.size() != 4) continue;
        name = LowerAscii(fields[0]);
        name += '.';
        name += fields[3];
        names.push_back(name);
    }
}

// The names of `shipped` to extract into `folder`, in list order: all when forced, otherwise those not
// intact. Unsafe names are logged and left out.
void ChooseCopyItems(const std::filesystem::path& folder, const NameList& shipped, const NameSet& intact, bool force,
                     NameSet& chosen) {
    for (const auto name : shipped) {
        if (!SafePathInFolder(folder, name)) {
            Log::Error("解压失败: unsafe file name refused: " + std::string(name));
            continue;
        }
        // A file that is missing, unrecorded or changed since it was recorded counts as missing.
        if (force || intact.count(name) == 0) chosen.insert(name);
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
    // Read on the pool (a list of some hundred thousand lines takes longer than a frame), appended to
    // the names there may be already.
    auto read = StartPoolWork([request, names = std::move(verlistFilenames)]() mutable {
        ReadShippedNames(*request->result, names);
        return std::optional(std::move(names));
    });
    co_await platform::WaitFor(read);
    if (read->result) verlistFilenames = std::move(*read->result);
}

void VersionUpdater::GenNeedCopyItemsEx(bool force) {
    ChooseCopyItems(platform::Engine::Get().PersistentDataPath(), verlistFilenames, intactFiles, force, needCopyItemsEx);
}

platform::FrameTask VersionUpdater::StartExtractFiles() {
    auto& engine = platform::Engine::Get();
    SetDescText({}, false);
    ShowProgressBox(true);
    co_await LoadABListFile();
    const auto folder = engine.PersistentDataPath();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // A pass over the whole folder: on the pool. Whether a set-aside release's files are to be replaced
    // by the package's (which forces this extraction) is read there too.
    auto swept = StartPoolWork([folder] {
        SweepPartialFiles(folder);
        return LaunchHealth::RestoreShippedPending(folder);
    });
    co_await platform::WaitFor(swept);
    const bool restoringShipped = swept->result;
    swept.reset();
    const bool force = IsForceCopy();
    intactFiles.clear();
    if (!force) {
        auto listed = StartPoolWork([shipped = verlistFilenames] {
            NameList names;
            for (const auto name : shipped) names.push_back(IsSafeFileName(name) ? name : std::string_view());
            return names;
        });
        co_await platform::WaitFor(listed);
        auto local = LocalDigests::Start(folder, std::move(listed->result));
        listed.reset();
        co_await platform::WaitFor(local);
        auto intact = StartPoolWork([local] {
            NameSet names;
            for (std::size_t i = 0; i < local->names.size(); ++i) {
                if (local->Intact(i)) names.insert(local->names[i]);
            }
            return names;
        });
        local.reset();
        co_await platform::WaitFor(intact);
        intactFiles = std::move(intact->result);
    }
    // Chosen on the pool, from the state the task holds meanwhile.
    auto chosen = StartPoolWork([folder, shipped = std::move(verlistFilenames), intact = std::move(intactFiles), force,
                                 chosen = std::move(needCopyItemsEx)]() mutable {
        ChooseCopyItems(folder, shipped, intact, force, chosen);
        return std::optional(std::tuple(std::move(shipped), std::move(intact), std::move(chosen)));
    });
    co_await platform::WaitFor(chosen);
    if (chosen->result) std::tie(verlistFilenames, intactFiles, needCopyItemsEx) = std::move(*chosen->result);
    chosen.reset();

    int written = 0;
    bool moduleRecorded = false;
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
        moduleRecorded = job->moduleRecorded.load(std::memory_order_acquire);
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
    if (restoringShipped) {
        auto restored = StartPoolWork([folder, moduleRecorded] {
            LaunchHealth::ShippedRestored(folder, moduleRecorded);
            return true;
        });
        co_await platform::WaitFor(restored);
    }
    extractionDone = true;
    OnExtractFilesEnd();
}

void VersionUpdater::OnExtractFilesEnd() {
    const int upgrade = upgradeResponse ? upgradeResponse->upgrade : 0;
    if ((upgrade == 1 || upgrade == 4) && !listSetAside) {
        CreateHotfixFileList(ABListLines);
    } else {
        StartTask(DelayGoEnterpoint());
    }
}

}  // namespace Redizad
