// The update component's extraction of the shipped archive "abs1.zip" into the persistent data folder.
#include <atomic>
#include <filesystem>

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
    std::string bytes;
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

void ExtractOne(ExtractJob& job, const platform::ZipReader& zip, const platform::ZipEntry& entry, const std::string& name) {
    const auto target = SafePathInFolder(job.folder, name);
    auto writer = platform::AtomicFileWriter::TryOpen(*target);
    if (!writer) {
        Log::Error("解压失败 ： " + target->string() + " " + writer.error().message);
        return;
    }
    bool writeFailed = false;
    const auto copied = zip.TryCopyEntry(entry, [&](std::span<const std::byte> chunk) {
        if (!writer->TryWrite(chunk)) {
            writeFailed = true;
            return false;
        }
        return true;
    });
    if (!copied || writeFailed) {
        Log::Error("解压失败 ： " + target->string() + (copied ? std::string(" (write)") : " " + copied.error().message));
        return;  // the writer's destructor removes the temporary file; the old file stays
    }
    if (const auto committed = writer->TryCommit(); !committed) {
        Log::Error("解压失败 ： " + target->string() + " " + committed.error().message);
        return;
    }
    // Unrecorded, the file would never be loaded; the next start finds it unrecorded and unpacks it again.
    const auto digest = platform::TrySha1File(*target);
    if (!digest || !InstalledFiles::Record(job.folder, name, platform::ToHex(*digest))) {
        Log::Error("解压失败 ： " + target->string() + " (the installed-file record could not be written)");
        return;
    }
    Log::Info("解压 ： " + target->string());
    job.unZipedCount.fetch_add(1, std::memory_order_release);
}

void RunExtraction(const std::shared_ptr<ExtractJob>& job) {
    struct Finish {
        ExtractJob& job;
        ~Finish() {
            job.bytes.clear();
            job.bytes.shrink_to_fit();
            job.unZipFinished.store(true, std::memory_order_release);
        }
    } finish{*job};
    try {
        auto zip = platform::ZipReader::TryOpenMemory(std::move(job->bytes));
        if (!zip) {
            Log::Error("解压失败: abs1.zip " + zip.error().message);
            return;
        }
        for (const auto& entry : zip->Entries()) {
            if (entry.isDirectory) continue;
            const std::string name = MapEntryName(entry.name);
            if (job->names.count(name) == 0) continue;
            if (!IsSafeFileName(name)) {
                Log::Error("解压失败: unsafe entry name refused: " + entry.name);
                continue;
            }
            ExtractOne(*job, *zip, entry, name);
        }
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
    if (!request->succeeded) {
        Log::Error("读取解压文件失败: error=" + request->error);
        co_return;
    }
    for (const auto line : SplitLines(request->bytes)) {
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

    auto archive = SendLocalFileRequest(Utils::GetFileStreamingAssetsPath("abs1.zip"));
    co_await platform::WaitFor(archive);
    if (!archive->succeeded) Log::Error("读取解压文件失败: abs1.zip error=" + archive->error);

    int written = 0;
    if (!needCopyItemsEx.empty() && archive->succeeded) {
        auto job = std::make_shared<ExtractJob>();
        job->bytes = std::move(archive->bytes);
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
