#include "shell/update/PartialDownloads.h"

#include <string_view>

#include "platform/engine/Engine.h"
#include "platform/threads/ThreadPool.h"

namespace Redizad {
namespace {

constexpr std::string_view kPartSuffix = ".part";

// "NAME.part" and whatever the client keeps beside it ("NAME.part.state", ...) belong to NAME.
std::string OwnerOf(const std::string& entry) {
    const auto at = entry.rfind(kPartSuffix);
    return at == std::string::npos ? std::string() : entry.substr(0, at);
}

}  // namespace

std::filesystem::path PartialDownloadOf(const std::filesystem::path& folder, const std::string& fileName) {
    return folder / kPartialDownloadsFolder / (fileName + std::string(kPartSuffix));
}

void SweepPartialDownloads(const std::filesystem::path& folder, std::unordered_set<std::string> planned) {
    platform::Engine::Get().Pool().Submit([parts = folder / kPartialDownloadsFolder, planned = std::move(planned)] {
        std::error_code ec;
        for (std::filesystem::directory_iterator it(parts, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            const std::string owner = OwnerOf(name);
            if (owner.empty() || planned.count(owner) == 0) {
                std::error_code ignored;
                std::filesystem::remove(it->path(), ignored);
            }
        }
    });
}

}  // namespace Redizad
