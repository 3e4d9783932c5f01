// Zip archives ("abs0.zip", "abs1.zip"): opened from memory and extracted into an empty folder the way
// the update pipeline extracts, entry by entry, plain file names only, each file written atomically and
// recorded with its digest. Afterwards the folder must hold nothing but plain files directly inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/archive/ZipReader.h"
#include "platform/crypto/Sha1.h"
#include "platform/files/AtomicFile.h"
#include "shell/boot/SafeFileName.h"
#include "shell/update/InstalledFiles.h"

namespace {

void Extract(const platform::ZipReader& zip, const platform::ZipEntry& entry, const std::filesystem::path& folder) {
    if (entry.isDirectory || !Redizad::IsSafeFileName(entry.name)) return;
    const auto target = Redizad::SafePathInFolder(folder, entry.name);
    if (!target) std::abort();  // a safe name always has a path in the folder
    auto writer = platform::AtomicFileWriter::TryOpen(*target);
    if (!writer) return;
    bool writeFailed = false;
    const auto copied = zip.TryCopyEntry(entry, [&](std::span<const std::byte> chunk) {
        writeFailed = !writer->TryWrite(chunk);
        return !writeFailed;
    });
    if (!copied || writeFailed || !writer->TryCommit()) return;
    if (const auto digest = platform::TrySha1File(*target)) {
        (void)Redizad::InstalledFiles::Record(folder, entry.name, platform::ToHex(*digest));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rzfuzz::QuietLog();
    static const auto root = rzfuzz::FreshFolder("zip");
    const auto folder = rzfuzz::FreshFolder("zip/persistent");
    auto zip = platform::ZipReader::TryOpenMemory(std::string(rzfuzz::Text(data, size)));
    if (!zip) return 0;
    for (const auto& entry : zip->Entries()) Extract(*zip, entry, folder);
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
