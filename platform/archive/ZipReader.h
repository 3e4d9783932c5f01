#pragma once
// Reads a zip archive entry by entry, in archive order, from a memory buffer or a file. Names are
// UTF-8. The reader owns its bytes; it is movable, not copyable, and meant for one thread at a time.
// Damaged input gives an ArchiveError, never a crash or an exception.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive/ArchiveError.h"

namespace platform {

struct ZipEntry {
    std::uint64_t index = 0;  // position in the archive
    std::string name;         // UTF-8, as stored (may name folders with a trailing "/")
    std::uint64_t size = 0;   // uncompressed bytes
    std::uint64_t compressedSize = 0;
    bool isDirectory = false;
};

// Receives an entry's bytes chunk by chunk; return false to stop (the copy then fails with WriterFailed).
using ZipChunkWriter = std::function<bool(std::span<const std::byte>)>;

class ZipReader final {
public:
    static constexpr std::size_t kDefaultCopyBufferBytes = 2048;

    [[nodiscard]] static Result<ZipReader, ArchiveError> TryOpenMemory(std::string bytes);
    [[nodiscard]] static Result<ZipReader, ArchiveError> TryOpenFile(const std::filesystem::path& path);

    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;
    ~ZipReader();

    const std::vector<ZipEntry>& Entries() const;

    // Streams the entry's uncompressed bytes to `writer` through a copy buffer of `bufferBytes`.
    // NOTE: the checksum is known only at the end, so on EntryDamaged the writer has already seen
    // bytes of a bad entry; whatever it wrote must be discarded.
    [[nodiscard]] Status<ArchiveError> TryCopyEntry(const ZipEntry& entry, const ZipChunkWriter& writer,
                                                    std::size_t bufferBytes = kDefaultCopyBufferBytes) const;

private:
    struct Impl;
    explicit ZipReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl;
};

// True for a relative name with no "..", "." or empty segments, no backslashes and no drive or root:
// a name that stays inside the folder it is extracted into.
bool IsSafeEntryName(std::string_view name);

}  // namespace platform
