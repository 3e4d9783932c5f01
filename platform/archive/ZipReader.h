#pragma once
// Reads a zip archive from a memory buffer or a file. The central directory is read once, when the
// archive is opened: names, sizes and where each entry lies (time stamps are never converted), with
// every offset and length checked against the archive. Entries are inflated on demand. Names are UTF-8
// bytes, as stored. ZIP64 archives (more than 65 535 entries, or past 4 GiB) are read; encrypted
// entries and methods other than stored and deflated are refused entry by entry.
//
// The reader owns its bytes (or its file descriptor); it is movable, not copyable. Its const members may
// be called from many threads at once: a file is read with positioned reads, memory in place, and each
// thread keeps its own buffers. Damaged or hostile input gives an ArchiveError, never a crash, an
// exception or more bytes than the directory declares for an entry; the bounds are in docs/limits.md.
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
    std::uint64_t index = 0;  // position in the archive's directory
    std::string name;         // UTF-8, as stored (may name folders with a trailing "/")
    std::uint64_t size = 0;   // uncompressed bytes, as the directory declares them
    std::uint64_t compressedSize = 0;
    bool isDirectory = false;
};

// Receives an entry's bytes chunk by chunk; return false to stop (the copy then fails with WriterFailed).
using ZipChunkWriter = std::function<bool(std::span<const std::byte>)>;

class ZipReader final {
public:
    static constexpr std::size_t kDefaultCopyBufferBytes = 2048;
    // Entries of one archive: room for a game of a quarter of a million files.
    static constexpr std::uint64_t kMaxEntries = 262'144;
    // The central directory, read whole when the archive is opened.
    static constexpr std::uint64_t kMaxDirectoryBytes = 64ull << 20;
    // One entry's uncompressed size: more than any bundle or module the shell loads.
    static constexpr std::uint64_t kMaxEntryBytes = 1ull << 30;

    [[nodiscard]] static Result<ZipReader, ArchiveError> TryOpenMemory(std::string bytes);
    [[nodiscard]] static Result<ZipReader, ArchiveError> TryOpenFile(const std::filesystem::path& path);

    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;
    ~ZipReader();

    const std::vector<ZipEntry>& Entries() const;

    // Streams the entry's uncompressed bytes to `writer` in chunks of at most `bufferBytes`. An entry
    // that fits one chunk is inflated and checked whole before the writer sees it, in a buffer the
    // calling thread keeps for its next entries.
    // NOTE: a larger entry's checksum is known only at its end, so on EntryDamaged the writer has
    // already seen bytes of a bad entry; whatever it wrote must be discarded.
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
