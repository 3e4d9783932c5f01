// The update component's hot update: the download plan, the downloads and their per-frame driver.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <span>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/http/WebRequest.h"
#include "platform/threads/ThreadPool.h"
#include "shell/boot/Utils.h"
#include "shell/net/WebClient.h"
#include "shell/sdk/SDKInstance.h"
#include "shell/sdk/android/AppCallJava.h"
#include "shell/net/WebRequestAnalyzer.h"
#include "shell/update/BriefText.h"
#include "shell/update/InstalledFiles.h"
#include "shell/update/ListSignature.h"
#include "shell/update/LocalDigests.h"
#include "shell/update/PoolWork.h"
#include "shell/update/ReleaseTrust.h"
#include "shell/update/RequestFailure.h"
#include "shell/update/VersionUpdater.h"

namespace Redizad {

using platform::Log;
using NetWork::WebRequestAnalyzer;

namespace {

// A verified download put in place on the pool: renamed over its target, then recorded (the record is
// flushed to disk, too slow for a frame). The frame loop waits on IsDone() and leaves the request alone
// meanwhile.
struct CommitJob {
    std::shared_ptr<platform::WebRequest> request;
    std::filesystem::path folder;
    std::string name;
    std::string digest;
    std::string error;  // empty once the file is in place and recorded
    std::atomic<bool> done{false};
    bool IsDone() const { return done.load(std::memory_order_acquire); }

    void Run() {
        if (const auto committed = request->TryCommitDownload(); !committed) {
            error = "commit failed: " + committed.error().message;
        } else if (!InstalledFiles::Record(folder, name, digest)) {
            // Unrecorded, the file would never be loaded: the download has failed and is retried.
            error = "the installed-file record could not be written";
        }
        done.store(true, std::memory_order_release);
    }
};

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
    // The watch list is process-wide and outlives the screen: it holds a handle, never `this`.
    WebRequestAnalyzer::Add("download_ab", 30, 10, [self = platform::Handle<VersionUpdater>(this)] {
        return self ? self->DownloadStatusText() : std::string();
    });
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
            } else if (DownloadHotfixFileCount <= 0 && DownloadHotfixFileIdx < SrcHotfixFileCount) {
                const int n = std::min({SrcHotfixFileCount - DownloadHotfixFileIdx, MaxDownloadHotfixCount,
                                        MaxDownloadHotfixCount - DownloadHotfixFileCount});
                const int first = DownloadHotfixFileIdx;
                DownloadHotfixFileIdx += n;
                DownloadHotfixFileCount += n;
                for (int i = first; i < first + n; ++i) StartTask(DownloadHotfixFile(real_hotfixs[i]));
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

platform::FrameTask VersionUpdater::DownloadHotfixFile(HotfixFile _hotfix) {
    for (;;) {
        if (NoNetwork()) {
            SetDescTextNew(20000, false);
            co_await platform::WaitSeconds(0.5);
            continue;
        }
        SetDescText({}, false);
        const std::string url = UpgradeUrlHotfix + "/" + _hotfix.ToFileName();
        Log::Info("====> 【开始】下载更新文件:" + url);
        platform::WebRequestOptions options = NetWork::WebClient::GetOptions(url);
        // The body goes to a temporary file beside the target; only a verified file replaces it. A body
        // longer than listed is cut, so a careless server cannot fill the disk.
        options.downloadPath = _hotfix.ToLocalFullFileName();
        options.maxBodyBytes = _hotfix.MaxDownloadBytes();
        auto request = NetWork::WebClient::Get().Send(std::move(options));
        co_await platform::WaitFor(request);

        std::string error;
        bool mismatch = false;
        if (request->Succeeded()) {
            // The client hashed the bytes as they arrived.
            const std::string got = request->DownloadSha1();
            // Case does not matter for the content check; the plan itself compares as written, so a
            // list with lower-case digests fetches the file again at every start, but never loops.
            if (!got.empty() && EqualsIgnoringCase(got, _hotfix.value)) {
                auto commit = std::make_shared<CommitJob>();
                commit->request = request;
                commit->folder = platform::Engine::Get().PersistentDataPath();
                commit->name = _hotfix.ToFileName();
                commit->digest = got;
                platform::Engine::Get().Pool().Submit([commit] { commit->Run(); });
                co_await platform::WaitFor(commit);
                if (!commit->error.empty()) {
                    error = commit->error;
                } else {
                    mismatchCounts.erase(_hotfix.name);
                    --HotfixFileCount;
                    --DownloadHotfixFileCount;
                    realSizeMb += _hotfix.sizeMb;
                    if (auto it = std::find(leftDownloadFiles.begin(), leftDownloadFiles.end(), _hotfix.name);
                        it != leftDownloadFiles.end()) {
                        leftDownloadFiles.erase(it);
                    }
                    Log::Info(Log::Format("【完成】下载:{0} 【{1}Mb】  已下载:【{2}/{3}个】【{4}/{5}mb】未下载:【{6}】", _hotfix.name,
                                          _hotfix.sizeMb, SrcHotfixFileCount - HotfixFileCount, SrcHotfixFileCount,
                                          realSizeMb, allSizeMb, BriefJoin(leftDownloadFiles, "|")));
                    co_return;
                }
            } else {
                mismatch = true;
                error = "SHA-1 mismatch: expected " + _hotfix.value + ", got " + (got.empty() ? "nothing" : got);
            }
        } else {
            error = RequestErrorText(*request);
            // Refused by our side (longer than listed, not writable): as lasting as a wrong digest.
            mismatch = request->State() == platform::WebRequestResult::DataProcessingError;
        }
        const std::string failure =
            Log::Format("[【失败】下载: file={0}, 已下载:【{1}/{2}个】,【{3}/{4}mb】未下载:【{5}】]", _hotfix.ToFileName(),
                        SrcHotfixFileCount - HotfixFileCount, SrcHotfixFileCount, realSizeMb, allSizeMb,
                        BriefJoin(leftDownloadFiles, "|"));
        OnDownloadHotfixFileFail(_hotfix, "[" + failure + ", " + error + "]");
        // A file whose served bytes keep failing their digest (or their listed size) is not asked for in
        // a tight loop: after a few such failures in a row the retries are spaced out, and the status
        // line says why.
        const int mismatches = mismatch ? ++mismatchCounts[_hotfix.name] : (mismatchCounts.erase(_hotfix.name), 0);
        if (mismatches >= kMismatchesBeforeBackoff) {
            const float wait = std::min(kMismatchBackoffSeconds * static_cast<float>(1 << std::min(mismatches - kMismatchesBeforeBackoff, 4)),
                                        kMismatchBackoffMaxSeconds);
            SetDescTextNew(Log::Format("[文件校验失败，{0}秒后重试: {1}]", static_cast<int>(wait), _hotfix.ToFileName()), false);
            co_await platform::WaitSeconds(wait);
        }
    }
}

void VersionUpdater::OnDownloadHotfixFileFail(const HotfixFile&, const std::string& msg) {
    WebRequestAnalyzer::AddInfo("download_ab", msg);
    Log::Warning(msg);
}

void VersionUpdater::OnHotfixEnd() {
    const double seconds = platform::Engine::Get().RealtimeSinceStartup() - stopwatchHotfix;
    Log::Info(Log::Format("hotfix used time = {0}", static_cast<float>(seconds)));
    WebRequestAnalyzer::Remove("download_ab", Log::Format("[{0}个热更文件下载完成]", SrcHotfixFileCount));
    HotfixFileStatus = 0;
    GoEnterpoint();
}

}  // namespace Redizad
