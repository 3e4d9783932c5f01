// Zip archives ("abs0.zip", "abs1.zip"): the directory read once, then the entries extracted into an
// empty folder the way the update pipeline extracts them: mapped file names, plain names only, two
// threads sharing the one reader, each entry inflated whole when it fits the copy chunk and streamed
// otherwise (the input's length, odd or even, chooses the chunk: the pipeline's 256 KiB or the boot's
// 2048 bytes), each file written atomically, the batch recorded with its digests. An entry must never
// hand out more bytes than its directory declares, nor end short of them and still succeed. Afterwards
// the folder must hold nothing but plain files directly inside it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "fuzz/FuzzSupport.h"
#include "platform/archive/ZipReader.h"
#include "platform/crypto/Sha1.h"
#include "platform/files/AtomicFile.h"
#include "shell/boot/SafeFileName.h"
#include "shell/update/InstalledFiles.h"

namespace {

std::string MapEntryName(std::string name) {
    if (name.find("hotfix.ab") != std::string::npos) {
        for (std::size_t pos = 0; (pos = name.find(".ab", pos)) != std::string::npos; pos += 4) name.replace(pos, 3, ".dll");
    } else if (const auto pos = name.find("hotfixpdb.ab"); pos != std::string::npos) {
        name.replace(pos, 12, "hotfix.pdb");
    }
    return name;
}

std::optional<std::string> Extract(const platform::ZipReader& zip, const platform::ZipEntry& entry,
                                   const std::string& name, const std::filesystem::path& folder, std::size_t chunk) {
    const auto target = Redizad::SafePathInFolder(folder, name);
    if (!target) std::abort();  // a safe name always has a path in the folder
    auto writer = platform::AtomicFileWriter::TryOpen(*target);
    if (!writer) return std::nullopt;
    platform::Sha1Stream digest;
    std::uint64_t handed = 0;
    bool writeFailed = false;
    const auto copied = zip.TryCopyEntry(
        entry,
        [&](std::span<const std::byte> bytes) {
            if (bytes.size() > chunk) std::abort();  // larger than the copy chunk
            handed += bytes.size();
            if (handed > entry.size) std::abort();  // more than the directory declares
            digest.Update(bytes);
            writeFailed = !writer->TryWrite(bytes);
            return !writeFailed;
        },
        chunk);
    if (copied && handed != entry.size) std::abort();  // short, yet reported whole
    if (!copied || writeFailed || !writer->TryCommitUnflushed()) return std::nullopt;
    return platform::ToHex(digest.Finish());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rzfuzz::QuietLog();
    static const auto root = rzfuzz::FreshFolder("zip");
    const auto folder = rzfuzz::FreshFolder("zip/persistent");
    const std::size_t chunk = size % 2 ? 256 * 1024 : platform::ZipReader::kDefaultCopyBufferBytes;
    auto opened = platform::ZipReader::TryOpenMemory(std::string(rzfuzz::Text(data, size)));
    if (!opened) return 0;
    const platform::ZipReader& zip = *opened;

    // Later entries replace earlier ones of the same name, as in a pass over the archive.
    std::map<std::string, std::size_t> chosen;
    for (const auto& entry : zip.Entries()) {
        const std::string name = MapEntryName(entry.name);
        if (!entry.isDirectory && Redizad::IsSafeFileName(name)) chosen[name] = static_cast<std::size_t>(entry.index);
    }
    std::vector<std::pair<std::string, std::size_t>> items(chosen.begin(), chosen.end());
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::map<std::string, std::string> batch;
    const auto share = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < items.size();) {
            const auto& [name, index] = items[i];
            if (auto digest = Extract(zip, zip.Entries()[index], name, folder, chunk)) {
                std::lock_guard lock(mutex);
                batch[name] = std::move(*digest);
            }
        }
    };
    std::thread helper(share);
    share();
    helper.join();
    (void)Redizad::InstalledFiles::RecordAll(folder, batch);
    (void)Redizad::InstalledFiles::Read(folder);
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(root, ec)) {
        if (item.path() != folder) std::abort();  // something was written beside the folder
    }
    for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
        if (!item.is_regular_file(ec) || item.is_symlink(ec)) std::abort();
    }
    return 0;
}
