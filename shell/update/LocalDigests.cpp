#include "shell/update/LocalDigests.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>

#include "platform/crypto/Sha1.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/files/FileStamp.h"
#include "platform/threads/ThreadPool.h"
#include "shell/update/InstalledFiles.h"

namespace Redizad {

namespace {

std::string UpperAscii(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// What the workers of one job share: the names' entries as read once, the next name to take, the
// stamps to add.
struct Shared {
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    // Per name: the stamp its record entry vouches for (none without an entry or without a stamp).
    std::vector<std::optional<platform::FileStamp>> stamps;
    std::atomic<std::size_t> next{0};
    std::atomic<unsigned> left{0};
    std::mutex mutex;
    std::map<std::string, std::pair<std::string, platform::FileStamp>> verified;  // under mutex
};

void DigestNames(LocalDigests& job, Shared& shared) {
    for (std::size_t i; (i = shared.next.fetch_add(1)) < job.names.size();) {
        const std::string_view name = job.names[i];
        if (name.empty()) continue;
        const auto path = job.folder / name;
        const auto before = platform::TryStampOf(path);
        if (!before) continue;
        if (job.trustRecord && !job.recorded[i].empty() && shared.stamps[i] && *shared.stamps[i] == *before) {
            job.digests[i] = HexDigest(UpperAscii(job.recorded[i].ToString()));
            continue;
        }
        const auto digest = platform::TrySha1File(path);
        if (!digest) continue;
        job.digests[i] = HexDigest(platform::ToHex(*digest));
        job.hashedCount.fetch_add(1, std::memory_order_relaxed);
        // Unchanged while it was read, and what the record says: the record may vouch for it from now on.
        if (job.Intact(i) && platform::TryStampOf(path) == before) {
            std::lock_guard lock(shared.mutex);
            shared.verified[std::string(name)] = {job.recorded[i].ToString(), *before};
        }
    }
}

}  // namespace

bool LocalDigests::Intact(std::size_t i) const {
    if (i >= digests.size() || digests[i].empty()) return false;
    const std::string_view entry = recorded[i].View(), digest = digests[i].View();
    return entry.size() == digest.size() &&
           std::equal(entry.begin(), entry.end(), digest.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
           });
}

std::shared_ptr<LocalDigests> LocalDigests::Start(std::filesystem::path folder, const std::vector<std::string>& names,
                                                  bool trustRecord) {
    NameList list;
    for (const auto& name : names) list.push_back(name);
    return Start(std::move(folder), std::move(list), trustRecord);
}

std::shared_ptr<LocalDigests> LocalDigests::Start(std::filesystem::path folder, NameList names, bool trustRecord) {
    auto job = std::make_shared<LocalDigests>();
    job->folder = std::move(folder);
    job->names = std::move(names);
    job->digests.resize(job->names.size());
    job->recorded.resize(job->names.size());
    job->trustRecord = trustRecord;
    // The first worker reads the names' entries from the record, then the names are taken one at a time
    // by every worker of the pool at once. The last one to finish adds the stamps and marks the job done.
    auto& pool = platform::Engine::Get().Pool();
    const unsigned workers = std::max(1u, std::min<unsigned>(pool.WorkerCount(), static_cast<unsigned>(job->names.size())));
    auto shared = std::make_shared<Shared>();
    shared->left.store(workers);
    pool.Submit([job, shared, workers, &pool] {
        // The entries, read at one moment, are kept as a digest and a stamp each.
        shared->stamps.resize(job->names.size());
        const bool read = InstalledFiles::ReadEntries(
            job->folder, job->names.size(), [&](std::size_t i) { return job->names[i]; },
            [&](std::size_t i, InstalledFiles::Entry entry) {
                job->recorded[i] = HexDigest(entry.digest);
                shared->stamps[i] = entry.stamp;
            });
        if (!read) {
            job->recorded.assign(job->names.size(), HexDigest());
            shared->stamps.assign(job->names.size(), std::nullopt);
        }
        auto work = [job, shared] {
            DigestNames(*job, *shared);
            if (shared->left.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
            if (!shared->verified.empty()) (void)InstalledFiles::AddStamps(job->folder, shared->verified);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - shared->started;
            platform::Log::Info(platform::Log::Format("LocalDigests: {0} files checked, {1} read and hashed, in {2} s",
                                                      job->names.size(), job->hashedCount.load(), took.count()));
            job->done.store(true, std::memory_order_release);
        };
        for (unsigned w = 1; w < workers; ++w) pool.Submit(work);
        work();
    });
    return job;
}

}  // namespace Redizad
