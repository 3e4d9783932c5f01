#include "shell/update/LocalDigests.h"

#include <algorithm>
#include <cctype>

#include "platform/crypto/Sha1.h"
#include "platform/engine/Engine.h"
#include "platform/threads/ThreadPool.h"
#include "shell/update/InstalledFiles.h"

namespace Redizad {

bool LocalDigests::Intact(std::size_t i) const {
    if (i >= digests.size() || digests[i].empty()) return false;
    const auto it = record.find(names[i]);
    if (it == record.end()) return false;
    const std::string& recorded = it->second;
    return recorded.size() == digests[i].size() &&
           std::equal(recorded.begin(), recorded.end(), digests[i].begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
           });
}

std::shared_ptr<LocalDigests> LocalDigests::Start(std::filesystem::path folder, std::vector<std::string> names) {
    auto job = std::make_shared<LocalDigests>();
    job->folder = std::move(folder);
    job->names = std::move(names);
    job->digests.resize(job->names.size());
    // The files are hashed by every worker of the pool at once, each taking the next name; the record
    // is read by the first. The last worker to finish marks the job done.
    auto& pool = platform::Engine::Get().Pool();
    const unsigned workers = std::max(1u, std::min<unsigned>(pool.WorkerCount(), static_cast<unsigned>(job->names.size())));
    struct Shared {
        std::atomic<std::size_t> next{0};
        std::atomic<unsigned> left;
    };
    auto shared = std::make_shared<Shared>();
    shared->left.store(workers);
    for (unsigned w = 0; w < workers; ++w) {
        pool.Submit([job, shared, w] {
            if (w == 0) job->record = InstalledFiles::Read(job->folder);
            for (std::size_t i; (i = shared->next.fetch_add(1)) < job->names.size();) {
                const auto& name = job->names[i];
                std::error_code ec;
                const auto path = job->folder / name;
                if (!name.empty() && std::filesystem::is_regular_file(path, ec)) {
                    if (const auto d = platform::TrySha1File(path)) job->digests[i] = platform::ToHex(*d);
                }
            }
            if (shared->left.fetch_sub(1, std::memory_order_acq_rel) == 1) job->done.store(true, std::memory_order_release);
        });
    }
    return job;
}

}  // namespace Redizad
