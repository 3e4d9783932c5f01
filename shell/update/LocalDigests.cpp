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
    platform::Engine::Get().Pool().Submit([job] {
        job->record = InstalledFiles::Read(job->folder);
        for (const auto& name : job->names) {
            std::string digest;
            std::error_code ec;
            const auto path = job->folder / name;
            if (!name.empty() && std::filesystem::is_regular_file(path, ec)) {
                if (const auto d = platform::TrySha1File(path)) digest = platform::ToHex(*d);
            }
            job->digests.push_back(std::move(digest));
        }
        job->done.store(true, std::memory_order_release);
    });
    return job;
}

}  // namespace Redizad
