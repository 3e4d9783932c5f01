// The update component's hot update: the download plan, the downloads and their per-frame driver.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_set>
#include <vector>

#include "platform/core/RetrySpacing.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/files/AtomicFile.h"
#include "platform/http/WebRequest.h"
#include "platform/threads/ThreadPool.h"
#include "shell/boot/BuildSettings.h"
#include "shell/boot/Utils.h"
#include "shell/net/WebClient.h"
#include "shell/sdk/SDKInstance.h"
#include "shell/sdk/android/AppCallJava.h"
#include "shell/net/WebRequestAnalyzer.h"
#include "shell/update/BriefText.h"
#include "shell/update/InstalledFiles.h"
#include "shell/update/LaunchHealth.h"
#include "shell/update/ListSignature.h"
#include "shell/update/LocalDigests.h"
#include "shell/update/PartialDownloads.h"
#include "shell/update/PoolWork.h"
#include "shell/update/ReleaseTrust.h"
#include "shell/update/RequestFailure.h"
#include "shell/update/VersionUpdater.h"

namespace Redizad {

using platform::Log;
using NetWork::WebRequestAnalyzer;

// Verified downloads put in place on the pool in two stages (both too slow for a frame). Writers put
// each file in place: a body held in memory written to a temporary file, then renamed over its
// target, without waiting for the disk. One flusher makes every file placed so far durable with one
// flush of the file system, then records them in one write of the record, once the writers have
// nothing left in hand or enough files wait: whatever is placed meanwhile goes into the next one, so
// the flushes of the disk and the record writes grow fewer as files come faster (a group commit), and
// the writes never wait for a flush to be done. With one file in flight at a time each file is flushed
// by itself instead (a flush of the file system also flushes whatever else was written to it, worth it
// only where it replaces many). Shared with the pool's work items, so it outlives the screen.
struct VersionUpdater::DownloadCommits {
    // One file's commit; the download's task waits on it (IsDone()) and leaves its request alone meanwhile.
    struct Entry {
        std::shared_ptr<platform::WebRequest> request;
        std::string name;
        std::string digest;
        std::string error;  // empty once the file is in place and recorded
        std::atomic<bool> done{false};
        bool IsDone() const { return done.load(std::memory_order_acquire); }
    };

    // Writers at once. A file renamed over an older one has its writeback started by the rename (the
    // file system's guard for replaced files), which takes longer than writing it: four overlap that
    // work, more mostly wait for each other on the folder.
    static constexpr int kMaxWriters = 4;
    // Files a writer takes at a time, so that the flusher gets placed files while more are written.
    static constexpr std::size_t kWriteChunk = 16;
    // A flush starts while files are still being placed only once this many are: each flush of the disk
    // also holds up the writes running beside it, so fewer, larger flushes place files faster. Nothing
    // here waits for other work of the pool (a process on few processors has few workers): the writer
    // that places the files, or the last one to stop, starts the flush.
    static constexpr std::size_t kFlushAtLeast = 64;

    DownloadCommits(std::filesystem::path folder, bool flushEach) : folder(std::move(folder)), flushEach(flushEach) {}

    static void Add(const std::shared_ptr<DownloadCommits>& self, std::shared_ptr<Entry> entry) {
        {
            std::lock_guard lock(self->mutex);
            self->waiting.push_back(std::move(entry));
            if (self->writers == kMaxWriters) return;
            ++self->writers;
        }
        platform::Engine::Get().Pool().Submit([self] { self->Write(self); });
    }

private:
    // Places files until none wait, then stops.
    void Write(const std::shared_ptr<DownloadCommits>& self) {
        for (;;) {
            std::vector<std::shared_ptr<Entry>> chunk;
            {
                std::lock_guard lock(mutex);
                if (waiting.empty()) {
                    --writers;
                    if (!StartsFlush()) return;
                    break;
                }
                const std::size_t n = std::min(kWriteChunk, waiting.size());
                chunk.assign(std::make_move_iterator(waiting.begin()), std::make_move_iterator(waiting.begin() + n));
                waiting.erase(waiting.begin(), waiting.begin() + n);
            }
            for (const auto& entry : chunk) {
                const auto put =
                    flushEach ? entry->request->TryCommitDownload() : entry->request->TryCommitDownloadUnflushed();
                if (!put) entry->error = "commit failed: " + put.error().message;
            }
            bool flush = false;
            {
                std::lock_guard lock(mutex);
                for (auto& entry : chunk) placed.push_back(std::move(entry));
                flush = StartsFlush();
            }
            if (flush) platform::Engine::Get().Pool().Submit([self] { self->Flush(); });
        }
        // The last writer to stop with files placed starts their flush.
        platform::Engine::Get().Pool().Submit([self] { self->Flush(); });
    }

    // Under the lock: whether placed files are due for a flush, which the caller then starts.
    bool StartsFlush() {
        if (flushing || !FlushDue()) return false;
        flushing = true;
        return true;
    }
    bool FlushDue() const { return !placed.empty() && (writers == 0 || placed.size() >= kFlushAtLeast); }

    // Flushes and records what is placed, again while more is due.
    void Flush() {
        for (;;) {
            std::vector<std::shared_ptr<Entry>> batch;
            {
                std::lock_guard lock(mutex);
                batch.swap(placed);
            }
            Record(batch);
            std::lock_guard lock(mutex);
            if (!FlushDue()) {
                flushing = false;
                return;
            }
        }
    }

    // The batch's files are in place; durable only once flushed: unflushed, a file is never recorded (its
    // download fails and is retried; a start cut short meanwhile finds it unrecorded and fetches it again).
    void Record(const std::vector<std::shared_ptr<Entry>>& batch) const {
        std::map<std::string, std::string> files;
        for (const auto& entry : batch) {
            if (entry->error.empty()) files[entry->name] = entry->digest;
        }
        if (!flushEach && !files.empty()) {
            if (const auto flushed = platform::TrySyncFileSystem(folder); !flushed) {
                for (const auto& entry : batch) {
                    if (entry->error.empty()) entry->error = "commit failed: " + flushed.error().message;
                }
                files.clear();
            }
        }
        // The record is written all or none: when a batch of several cannot be, each file is tried alone,
        // so only the ones that cannot be recorded fail. Unrecorded, a file would never be loaded: its
        // download has failed and is retried.
        if (!files.empty() && !InstalledFiles::RecordAll(folder, files)) {
            for (const auto& entry : batch) {
                if (!entry->error.empty()) continue;
                if (files.size() == 1 || !InstalledFiles::Record(folder, entry->name, entry->digest))
                    entry->error = "the installed-file record could not be written";
            }
        }
        for (const auto& entry : batch) entry->done.store(true, std::memory_order_release);
    }

    const std::filesystem::path folder;
    const bool flushEach;
    std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> waiting;  // verified, to be placed
    std::vector<std::shared_ptr<Entry>> placed;   // placed (or failed), to be flushed and recorded
    int writers = 0;        // work items of the pool placing files
    bool flushing = false;  // a work item of the pool is flushing and recording
};

namespace {

// Logs `text` unless it repeats the run `lines` is in; a different text first sums the run up.
void LogOnce(platform::RepeatedLines& lines, void (*log)(std::string_view), const std::string& text) {
    auto out = lines.Add(text);
    if (out.summary) log(*out.summary);
    if (out.line) log(*out.line);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

}  // namespace

// ---- Plan ----------------------------------------------------------------------------------------

void VersionUpdater::CreateHotfixFileList(const NameList& files) { StartTask(BuildPlan(files)); }

platform::FrameTask VersionUpdater::BuildPlan(NameList files) {
    // The list is read and compared on the pool (some hundred thousand lines take longer than a frame);
    // the plan comes back whole, in list order, with the refusals logged in that order.
    auto listed = StartPoolWork([files = std::move(files), entries = std::move(hotfixFileList)]() mutable {
        const bool plain = std::none_of(files.begin(), files.end(),
                                        [](std::string_view line) { return line.find("\r\n") != std::string_view::npos; });
        if (entries.empty() && plain) {
            entries = HotfixFileList(std::move(files));  // lines split from a text: taken as they are
        } else {
            std::string line;
            for (const auto piece : files) {
                line = piece;
                for (std::size_t pos; (pos = line.find("\r\n")) != std::string::npos;) line.erase(pos, 2);
                entries.push_back(line);
            }
        }
        files.clear();
        NameList names;
        names.reserve(entries.size(), entries.size() * 24);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const HotfixFile file = entries[i];
            names.push_back(file.HasSafeFileName() ? file.ToFileName() : std::string());
        }
        return std::optional(std::pair(std::move(entries), std::move(names)));
    });
    co_await platform::WaitFor(listed);
    if (!listed->result) co_return;
    hotfixFileList = std::move(listed->result->first);
    auto local = LocalDigests::Start(platform::Engine::Get().PersistentDataPath(), std::move(listed->result->second));
    listed.reset();
    // NOTE: through WaitFor, not a lambda temporary in the co_await expression, which g++ 12 may
    // destroy twice.
    co_await platform::WaitFor(local);
    struct Plan {
        std::vector<HotfixFile> files;
        std::vector<std::string> names;
        float sizeMb = 0;
    };
    auto planned = StartPoolWork([local, entries = std::move(hotfixFileList), sizeMb = allSizeMb]() mutable {
        Plan plan;
        plan.sizeMb = sizeMb;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const HotfixFile file = entries[i];
            if (!file.HasSafeFileName()) {
                Log::Error("VersionUpdater: unsafe file name in ablist.txt refused: " + file.ToFileName());
                continue;
            }
            if (!file.HasValidSize()) {
                Log::Error(Log::Format("VersionUpdater: size {0} MB in ablist.txt refused, not from 0 to {1}: {2}",
                                       file.sizeMb, HotfixFile::kMaxSizeMb, file.ToFileName()));
                continue;
            }
            // A file that matches the list but not its record (installed by a start that was cut short,
            // or a lost record) is fetched again: only a recorded file is ever loaded.
            if (local->digests[i] != file.value || !local->Intact(i)) {
                plan.names.push_back(file.name);
                plan.sizeMb += file.sizeMb;
                plan.files.push_back(file);
            }
        }
        return std::optional(std::pair(std::move(entries), std::move(plan)));
    });
    local.reset();
    co_await platform::WaitFor(planned);
    if (!planned->result) co_return;
    hotfixFileList = std::move(planned->result->first);
    Plan& plan = planned->result->second;
    for (auto& file : plan.files) real_hotfixs.push_back(std::move(file));
    for (auto& name : plan.names) leftDownloadFiles.push_back(std::move(name));
    allSizeMb = plan.sizeMb;
    planned.reset();
    StartPlan();
}

std::string VersionUpdater::ToPlatformDLLPath(const std::string& filename) {
    auto& engine = platform::Engine::Get();
    const std::string persistent = engine.PersistentDataPath().string() + "/" + filename + ".dll";
    if (!SDKInstance::OnAndroid()) return persistent;
    std::error_code ec;
    if (std::filesystem::exists(persistent, ec)) return persistent;
    return engine.StreamingAssetsPath().string() + "/" + filename + ".dll";
}

void VersionUpdater::GoInstall(const std::string& url) { AppCallJava::DoInstallApp(url); }

std::int64_t VersionUpdater::GetFileSize(const std::string& filefulloath) { return Utils::GetFileSize(filefulloath); }

std::string VersionUpdater::GetFileHashString(const std::string& filefulloath) {
    return Utils::GetFileHashString(filefulloath);
}

std::string VersionUpdater::GetleftDownloadFiles() const {
    std::string out;
    for (std::size_t i = 0; i < leftDownloadFiles.size(); ++i) {
        if (i > 0) out += '|';
        out += leftDownloadFiles[i];
    }
    return out;
}

std::string VersionUpdater::DownloadStatusText() const {
    return Log::Format("[当前下载状态： 已下载:【{0}/{1}个】【{2}/{3}mb】未下载:【{4}】]", SrcHotfixFileCount - HotfixFileCount,
                       SrcHotfixFileCount, realSizeMb, allSizeMb, BriefJoin(leftDownloadFiles, "|"));
}

void VersionUpdater::StartPlan() {
    // The watch list is process-wide and outlives the screen: it holds a handle, never `this`. Each
    // report empties the analyzer's gathered text, so the failures may fill it anew.
    WebRequestAnalyzer::Add("download_ab", 30, 10, [self = platform::Handle<VersionUpdater>(this)] {
        if (!self) return std::string();
        self->downloadInfoBytes = 0;
        return self->DownloadStatusText();
    });
    MaxDownloadHotfixCount = static_cast<int>(BuildSettings::Get().downloadsInFlight);
    DownloadHotfixFileIdx = 0;
    DownloadHotfixFileCount = 0;
    SrcHotfixFileCount = HotfixFileCount = static_cast<int>(real_hotfixs.size());
    if (allSizeMb != 0) {
        speedSizeMb = kVirtualSpeedMbPerSecond;
        HotfixFileStatus = 1;
    } else {
        speedSizeMb = 1;
        allSizeMb = 1;
        HotfixFileStatus = 2;
    }
    stopwatchHotfix = platform::Engine::Get().RealtimeSinceStartup();
    // Parts are kept only for files that may continue one: a small file is held in memory instead.
    std::unordered_set<std::string> planned;
    for (const auto& file : real_hotfixs) {
        if (!HeldInMemory(file)) planned.insert(file.ToFileName());
    }
    SweepPartialDownloads(platform::Engine::Get().PersistentDataPath(), std::move(planned));
}

// ---- Downloads -----------------------------------------------------------------------------------

void VersionUpdater::OnFrame() {
    const float dt = platform::Engine::Get().DeltaTime();
    switch (HotfixFileStatus) {
        case 1:
            currSizeMb += speedSizeMb * dt;
            UpdateProgressBoxMuch();
            if (HotfixFileCount <= 0) {
                HotfixFileStatus = 2;
            } else if (DownloadHotfixFileCount < MaxDownloadHotfixCount && DownloadHotfixFileIdx < SrcHotfixFileCount) {
                StartDownloads();
            }
            break;
        case 2:
            if (currSizeMb >= allSizeMb) {
                OnHotfixEnd();
            } else {
                speedSizeMb = allSizeMb - currSizeMb;
                HotfixFileStatus = 3;
            }
            UpdateProgressBoxMuch();
            break;
        case 3:
            currSizeMb += speedSizeMb * dt;
            UpdateProgressBoxMuch();
            if (currSizeMb >= allSizeMb) OnHotfixEnd();
            break;
        default:
            break;
    }
    if (platform::Engine::Get().GetInput().GetKeyDown(platform::Key::Back)) ShowQuitBoxUI();
}

void VersionUpdater::StartDownloads() {
    // A file going back to downloading goes first; and past a bound of verified files still to be
    // committed a slow disk slows the downloads instead of letting files pile up.
    if (filesAwaitingPlace > 0 || filesCommitting >= kCommitsPerPlace * MaxDownloadHotfixCount) return;
    const int n = std::min({SrcHotfixFileCount - DownloadHotfixFileIdx, MaxDownloadHotfixCount,
                            MaxDownloadHotfixCount - DownloadHotfixFileCount});
    if (n <= 0) return;
    const int first = DownloadHotfixFileIdx;
    DownloadHotfixFileIdx += n;
    DownloadHotfixFileCount += n;
    for (int i = first; i < first + n; ++i) StartTask(DownloadHotfixFile(real_hotfixs[i]));
}

bool VersionUpdater::HeldInMemory(const HotfixFile& file) {
    return file.HasValidSize() && static_cast<double>(file.sizeMb) * 1024 * 1024 <= kHeldBodyBytes;
}

platform::FrameTask VersionUpdater::DownloadHotfixFile(HotfixFile _hotfix) {
    const std::string fileName = _hotfix.ToFileName();
    // This file's own retries: the first at once, then further and further apart. A file waiting for
    // its next attempt keeps its place in flight and holds up no other file.
    platform::RetrySpacing spacing;
    // With several in flight a file leaves its place once its bytes are verified, so the next file is
    // fetched while this one is committed; with one, it keeps it until it has arrived.
    const bool leavesBeforeCommit = MaxDownloadHotfixCount > 1;
    for (;;) {
        if (NoNetwork()) {
            SetDescTextNew(20000, false);
            co_await platform::WaitSeconds(0.5);
            continue;
        }
        SetDescText({}, false);
        const std::string url = UpgradeUrlHotfix + "/" + fileName;
        LogOnce(downloadLines[fileName].starts, Log::Info, "====> 【开始】下载更新文件:" + url);
        platform::WebRequestOptions options = NetWork::WebClient::GetOptions(url);
        // The body goes to a temporary file beside the target; only a verified file replaces it. A body
        // longer than listed is cut, so a careless server cannot fill the disk, and the client's
        // download deadline follows from that size.
        options.downloadPath = _hotfix.ToLocalFullFileName();
        options.maxBodyBytes = _hotfix.MaxDownloadBytes();
        // A small file is held in memory until its commit writes it (within the held-body budget; a cut
        // one is fetched again, it is small). Any other continues what a cut attempt (of this start or an
        // earlier one) fetched, as long as the server still holds the same bytes for the same listed file.
        std::uint64_t held = 0;  // of the held-body budget, reserved by this attempt
        if (HeldInMemory(_hotfix) && heldBodyBytes + kHeldBodyBytes <= kMaxHeldBodyBytes) {
            held = kHeldBodyBytes;
            heldBodyBytes += held;
            options.downloadHeldBytes = kHeldBodyBytes;
        } else {
            options.resumePartPath = PartialDownloadOf(platform::Engine::Get().PersistentDataPath(), fileName);
            options.resumeKey = url + "\n" + _hotfix.value;
        }
        const auto keepHeld = [&](std::uint64_t bytes) {
            heldBodyBytes -= held - bytes;
            held = bytes;
        };
        auto request = NetWork::WebClient::Get().Send(std::move(options));
        co_await platform::WaitFor(request);
        keepHeld(request->BodyHeld() ? std::min<std::uint64_t>(held, request->Body().size()) : 0);

        std::string error;
        bool refused = false;  // our side refused the bytes: likely to happen again
        if (request->Succeeded()) {
            // The client hashed the bytes as they arrived.
            const std::string got = request->DownloadSha1();
            if (request->ResumedFrom() > 0) {
                Log::Info(Log::Format("[续传] {0}: 保留已下载的 {1} 字节, 只取其余部分 (resumed after {1} bytes)", fileName,
                                      request->ResumedFrom()));
            }
            // Case does not matter for the content check; the plan itself compares as written, so a
            // list with lower-case digests fetches the file again at every start, but never loops.
            if (!got.empty() && EqualsIgnoringCase(got, _hotfix.value)) {
                auto commit = std::make_shared<DownloadCommits::Entry>();
                commit->request = request;
                commit->name = fileName;
                commit->digest = got;
                if (!commits) {
                    commits = std::make_shared<DownloadCommits>(platform::Engine::Get().PersistentDataPath(),
                                                                !leavesBeforeCommit);
                }
                DownloadCommits::Add(commits, commit);
                if (leavesBeforeCommit) {
                    --DownloadHotfixFileCount;
                    ++filesCommitting;
                    StartDownloads();
                }
                co_await platform::WaitFor(commit);
                keepHeld(0);
                if (leavesBeforeCommit) --filesCommitting;
                if (commit->error.empty()) {
                    OnHotfixFileArrived(_hotfix, !leavesBeforeCommit);
                    co_return;
                }
                error = commit->error;
                if (leavesBeforeCommit) {
                    // Downloaded again: back into a place, before any file not started yet.
                    ++filesAwaitingPlace;
                    co_await platform::WaitUntil([this] { return DownloadHotfixFileCount < MaxDownloadHotfixCount; });
                    --filesAwaitingPlace;
                    ++DownloadHotfixFileCount;
                }
            } else {
                refused = true;
                error = "SHA-1 mismatch: expected " + _hotfix.value + ", got " + (got.empty() ? "nothing" : got);
            }
        } else {
            error = RequestErrorText(*request);
            // Longer than listed, or not writable: as lasting as a wrong digest.
            refused = request->State() == platform::WebRequestResult::DataProcessingError;
        }
        request.reset();  // a held body is not kept through the wait for the next attempt
        keepHeld(0);
        const std::string failure =
            Log::Format("[【失败】下载: file={0}, 已下载:【{1}/{2}个】,【{3}/{4}mb】未下载:【{5}】]", fileName,
                        SrcHotfixFileCount - HotfixFileCount, SrcHotfixFileCount, realSizeMb, allSizeMb,
                        BriefJoin(leftDownloadFiles, "|"));
        OnDownloadHotfixFileFail(_hotfix, "[" + failure + ", " + error + "]");
        const double wait = spacing.NextDelaySeconds();
        if (wait <= 0) continue;
        // A file whose served bytes keep failing their check waits long enough to say so.
        if (refused && wait >= 1) {
            SetDescTextNew(Log::Format("[文件校验失败，{0}秒后重试: {1}]", static_cast<int>(wait), fileName), false);
        }
        co_await platform::WaitRealSeconds(wait);
    }
}

void VersionUpdater::OnHotfixFileArrived(const HotfixFile& _hotfix, bool heldPlace) {
    --HotfixFileCount;
    if (heldPlace) --DownloadHotfixFileCount;
    realSizeMb += _hotfix.sizeMb;
    if (auto it = std::find(leftDownloadFiles.begin(), leftDownloadFiles.end(), _hotfix.name);
        it != leftDownloadFiles.end()) {
        leftDownloadFiles.erase(it);
    }
    if (auto lines = downloadLines.find(_hotfix.ToFileName()); lines != downloadLines.end()) {
        if (auto summary = lines->second.starts.Flush()) Log::Info(*summary);
        if (auto summary = lines->second.failures.Flush()) Log::Warning(*summary);
        downloadLines.erase(lines);
    }
    Log::Info(Log::Format("【完成】下载:{0} 【{1}Mb】  已下载:【{2}/{3}个】【{4}/{5}mb】未下载:【{6}】", _hotfix.name,
                          _hotfix.sizeMb, SrcHotfixFileCount - HotfixFileCount, SrcHotfixFileCount, realSizeMb,
                          allSizeMb, BriefJoin(leftDownloadFiles, "|")));
    // With more than one in flight a freed place goes to the next planned file now, not in the next
    // frame's driver run (the commit just done may have been what held it up).
    if (MaxDownloadHotfixCount > 1 && HotfixFileStatus == 1) StartDownloads();
}

void VersionUpdater::OnDownloadHotfixFileFail(const HotfixFile& _hotfix, const std::string& msg) {
    if (downloadInfoBytes < kDownloadInfoBytesPerReport) {
        std::string info = BriefText(msg, kDownloadFailureInfoBytes);
        downloadInfoBytes += info.size();
        WebRequestAnalyzer::AddInfo("download_ab", info);
    }
    LogOnce(downloadLines[_hotfix.ToFileName()].failures, Log::Warning, msg);
}

void VersionUpdater::OnHotfixEnd() {
    const double seconds = platform::Engine::Get().RealtimeSinceStartup() - stopwatchHotfix;
    Log::Info(Log::Format("hotfix used time = {0}", static_cast<float>(seconds)));
    WebRequestAnalyzer::Remove("download_ab", Log::Format("[{0}个热更文件下载完成]", SrcHotfixFileCount));
    HotfixFileStatus = 0;
    RecordInstalledRelease();
    StartTask(RecordReleaseAndGoEnterpoint());
}

platform::FrameTask VersionUpdater::RecordReleaseAndGoEnterpoint() {
    // Every listed file is in place and recorded: the module now in place is this release's.
    auto recorded = StartPoolWork([folder = platform::Engine::Get().PersistentDataPath(), release = listRelease] {
        if (release.empty()) return false;
        return LaunchHealth::RecordInstalled(folder, release, InstalledFiles::DigestOf(folder, "hotfix.dll").value_or(""));
    });
    co_await platform::WaitFor(recorded);
    GoEnterpoint();
}

void VersionUpdater::RecordInstalledRelease() {
    if (!acceptedReleaseSequence) return;
    // Not recorded, the next start takes this release again and records it then.
    if (const auto recorded = ReleaseTrust::TryRecordInstalled(*acceptedReleaseSequence); !recorded) {
        Log::Error("VersionUpdater: the installed release's sequence could not be recorded: " + recorded.error().message);
    }
}

}  // namespace Redizad
