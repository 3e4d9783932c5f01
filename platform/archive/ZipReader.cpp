#include "platform/archive/ZipReader.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <numeric>

#include "platform/core/UniqueFd.h"

namespace platform {
namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kDirectoryHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr std::size_t kLocalHeaderBytes = 30;
constexpr std::size_t kDirectoryHeaderBytes = 46;
constexpr std::size_t kEndBytes = 22;
constexpr std::size_t kEnd64Bytes = 56;
constexpr std::size_t kEnd64LocatorBytes = 20;
constexpr std::size_t kMaxCommentBytes = 0xFFFF;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kFlagEncrypted = 1 << 0;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
// Read with the local header in one go, so that a small entry costs one read of the file.
constexpr std::size_t kLocalExtraAllowance = 256;
// Compressed bytes read (from a file) per step when an entry is streamed.
constexpr std::size_t kStreamInputBytes = 64 * 1024;

ArchiveError Fail(ArchiveErrorKind kind, std::string message) { return ArchiveError{kind, "zip: " + std::move(message)}; }

// Little-endian fields of a header, read without alignment; `at` is checked by the caller.
struct Fields {
    std::span<const std::byte> bytes;
    std::uint64_t Get(std::size_t at, std::size_t width) const {
        std::uint64_t v = 0;
        for (std::size_t i = width; i-- > 0;) v = (v << 8) | std::to_integer<std::uint64_t>(bytes[at + i]);
        return v;
    }
    std::uint16_t U16(std::size_t at) const { return static_cast<std::uint16_t>(Get(at, 2)); }
    std::uint32_t U32(std::size_t at) const { return static_cast<std::uint32_t>(Get(at, 4)); }
    std::uint64_t U64(std::size_t at) const { return Get(at, 8); }
};

struct DeflateFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Buffers of one thread, kept between entries: an archive's small entries are read and inflated
// without an allocation each.
struct Scratch {
    std::vector<std::byte> in;
    std::vector<std::byte> out;
    std::unique_ptr<libdeflate_decompressor, DeflateFree> inflater;
};

Scratch& ThreadScratch() {
    thread_local Scratch scratch;
    return scratch;
}

std::uint32_t Crc32(std::uint32_t crc, std::span<const std::byte> bytes) {
    return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

// Hands a chunk to the caller's writer; a writer that refuses or throws stops the copy.
Status<ArchiveError> Give(const ZipChunkWriter& writer, std::span<const std::byte> chunk, const ZipEntry& entry) {
    bool accepted = false;
    try {
        accepted = writer && writer(chunk);
    } catch (...) {
        accepted = false;
    }
    if (!accepted) return Fail(ArchiveErrorKind::WriterFailed, "writer stopped at entry " + entry.name);
    return {};
}

}  // namespace

// Where one entry's bytes lie. Its slot runs from its local header to the next entry's local header
// (or the directory): entries never share bytes, so no archive inflates to more than its directory
// declares.
struct EntryPlace {
    std::uint64_t localOffset = 0;
    std::uint64_t slotEnd = 0;
    std::uint32_t crc = 0;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
};

struct ZipReader::Impl {
    std::string bytes;  // the archive when opened from memory
    UniqueFd fd;        // the archive when opened from a file
    std::string origin;
    std::uint64_t size = 0;
    std::vector<ZipEntry> entries;
    std::vector<EntryPlace> places;

    // Bytes [offset, offset + n) of the archive: in place from memory, or read into `buffer`.
    Result<std::span<const std::byte>, ArchiveError> Read(std::uint64_t offset, std::size_t n,
                                                          std::vector<std::byte>& buffer) const;
    Status<ArchiveError> ReadDirectory();
    Status<ArchiveError> Copy(std::size_t index, const ZipChunkWriter& writer, std::size_t bufferBytes) const;
};

ZipReader::ZipReader(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}
// The moves and the destructor are defaulted here, where Impl is complete, because unique_ptr
// needs the full type to delete it. A moved-from reader has no Impl, so it may only be assigned to
// or destroyed.
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

Result<std::span<const std::byte>, ArchiveError> ZipReader::Impl::Read(std::uint64_t offset, std::size_t n,
                                                                       std::vector<std::byte>& buffer) const {
    if (offset > size || n > size - offset) {
        return Fail(ArchiveErrorKind::Damaged, "a header points past the end of " + origin);
    }
    if (!fd) return std::as_bytes(std::span(bytes)).subspan(static_cast<std::size_t>(offset), n);
    if (buffer.size() < n) buffer.resize(n);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd.Get(), buffer.data() + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            return Fail(ArchiveErrorKind::Io, "cannot read " + origin + ": " +
                                                  (got < 0 ? std::string(std::strerror(errno)) : "the file got shorter"));
        }
        done += static_cast<std::size_t>(got);
    }
    return std::span<const std::byte>(buffer.data(), n);
}

Status<ArchiveError> ZipReader::Impl::ReadDirectory() {
    if (size < kEndBytes) return Fail(ArchiveErrorKind::NotAnArchive, origin + " is too short for an archive");
    std::vector<std::byte> buffer;
    // The end record is the last one whose comment ends inside the archive.
    const std::size_t tailBytes = static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndBytes + kMaxCommentBytes));
    auto tail = Read(size - tailBytes, tailBytes, buffer);
    if (!tail) return tail.error();
    const Fields t{*tail};
    std::size_t endAt = tailBytes;
    for (std::size_t at = tailBytes - kEndBytes + 1; at-- > 0;) {
        if (t.U32(at) == kEndSignature && at + kEndBytes + t.U16(at + 20) <= tailBytes) {
            endAt = at;
            break;
        }
    }
    if (endAt == tailBytes) return Fail(ArchiveErrorKind::NotAnArchive, origin + " has no end of directory");
    const std::uint64_t endOffset = size - tailBytes + endAt;
    std::uint64_t count = t.U16(endAt + 10);
    std::uint64_t directoryBytes = t.U32(endAt + 12);
    std::uint64_t directoryOffset = t.U32(endAt + 16);
    std::uint64_t directoryLimit = endOffset;
    bool split = t.U16(endAt + 4) != 0 || t.U16(endAt + 6) != 0 || t.U16(endAt + 8) != count;

    std::vector<std::byte> end64Buffer;
    bool locator = false;
    std::uint64_t end64Offset = 0;
    if (endOffset >= kEnd64LocatorBytes) {
        auto found = Read(endOffset - kEnd64LocatorBytes, kEnd64LocatorBytes, end64Buffer);
        if (!found) return found.error();
        const Fields l{*found};
        locator = l.U32(0) == kEnd64LocatorSignature;
        if (locator) {
            end64Offset = l.U64(8);
            if (l.U32(4) != 0 || l.U32(16) > 1) split = true;
        }
    }
    if (locator) {
        if (end64Offset > endOffset - kEnd64LocatorBytes ||
            endOffset - kEnd64LocatorBytes - end64Offset < kEnd64Bytes) {
            return Fail(ArchiveErrorKind::Damaged, "the ZIP64 end of directory lies outside " + origin);
        }
        auto end64 = Read(end64Offset, kEnd64Bytes, end64Buffer);
        if (!end64) return end64.error();
        const Fields e{*end64};
        if (e.U32(0) != kEnd64Signature) return Fail(ArchiveErrorKind::Damaged, "bad ZIP64 end of directory in " + origin);
        if (e.U32(16) != 0 || e.U32(20) != 0 || e.U64(24) != e.U64(32)) split = true;
        count = e.U64(32);
        directoryBytes = e.U64(40);
        directoryOffset = e.U64(48);
        directoryLimit = end64Offset;
    } else if (count == 0xFFFF || directoryBytes == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
        return Fail(ArchiveErrorKind::Damaged, origin + " needs a ZIP64 end of directory and has none");
    }
    if (split) return Fail(ArchiveErrorKind::Unsupported, origin + " is split over several disks");
    if (count > kMaxEntries) {
        return Fail(ArchiveErrorKind::OverLimit, origin + " declares " + std::to_string(count) +
                                                     " entries, more than the limit of " + std::to_string(kMaxEntries));
    }
    if (directoryBytes > kMaxDirectoryBytes) {
        return Fail(ArchiveErrorKind::OverLimit, "the directory of " + origin + " has " + std::to_string(directoryBytes) +
                                                     " bytes, more than the limit of " +
                                                     std::to_string(kMaxDirectoryBytes));
    }
    if (directoryOffset > directoryLimit || directoryBytes > directoryLimit - directoryOffset) {
        return Fail(ArchiveErrorKind::Damaged, "the directory of " + origin + " lies outside the archive");
    }
    if (count > directoryBytes / kDirectoryHeaderBytes) {
        return Fail(ArchiveErrorKind::Damaged, "the directory of " + origin + " is too short for its " +
                                                   std::to_string(count) + " entries");
    }

    auto directory = Read(directoryOffset, static_cast<std::size_t>(directoryBytes), buffer);
    if (!directory) return directory.error();
    const Fields d{*directory};
    entries.reserve(static_cast<std::size_t>(count));
    places.reserve(static_cast<std::size_t>(count));
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto damaged = [&](const std::string& what) {
            return Fail(ArchiveErrorKind::Damaged, "directory entry " + std::to_string(i) + " of " + origin + " " + what);
        };
        if (directoryBytes - at < kDirectoryHeaderBytes || d.U32(at) != kDirectoryHeaderSignature) {
            return damaged("is not a directory header");
        }
        const std::size_t nameBytes = d.U16(at + 28);
        const std::size_t extraBytes = d.U16(at + 30);
        const std::size_t commentBytes = d.U16(at + 32);
        const std::size_t headerEnd = at + kDirectoryHeaderBytes + nameBytes + extraBytes + commentBytes;
        if (headerEnd > directoryBytes) return damaged("runs past the directory");
        if (d.U16(at + 34) != 0 && d.U16(at + 34) != 0xFFFF) return Fail(ArchiveErrorKind::Unsupported, origin + " is split over several disks");
        EntryPlace place;
        place.flags = d.U16(at + 8);
        place.method = d.U16(at + 10);
        place.crc = d.U32(at + 16);
        std::uint64_t compressed = d.U32(at + 20);
        std::uint64_t uncompressed = d.U32(at + 24);
        place.localOffset = d.U32(at + 42);
        // ZIP64 sizes and offset, in this order, for the fields that are saturated.
        if (uncompressed == 0xFFFFFFFF || compressed == 0xFFFFFFFF || place.localOffset == 0xFFFFFFFF) {
            const std::size_t extraStart = at + kDirectoryHeaderBytes + nameBytes;
            bool found = false;
            for (std::size_t x = extraStart; x + 4 <= extraStart + extraBytes;) {
                const std::uint16_t id = d.U16(x);
                const std::size_t length = d.U16(x + 2);
                if (x + 4 + length > extraStart + extraBytes) break;
                if (id == kZip64ExtraId) {
                    std::size_t f = x + 4;
                    const auto take = [&](std::uint64_t& field) {
                        if (field != 0xFFFFFFFF) return true;
                        if (f + 8 > x + 4 + length) return false;
                        field = d.U64(f);
                        f += 8;
                        return true;
                    };
                    if (!take(uncompressed) || !take(compressed) || !take(place.localOffset)) {
                        return damaged("has a short ZIP64 field");
                    }
                    found = true;
                    break;
                }
                x += 4 + length;
            }
            if (!found) return damaged("lacks its ZIP64 sizes");
        }
        ZipEntry entry;
        entry.index = i;
        entry.name.assign(reinterpret_cast<const char*>(directory->data() + at + kDirectoryHeaderBytes), nameBytes);
        entry.size = uncompressed;
        entry.compressedSize = compressed;
        entry.isDirectory = !entry.name.empty() && entry.name.back() == '/';
        entries.push_back(std::move(entry));
        places.push_back(place);
        at = headerEnd;
    }
    if (at != directoryBytes) {
        return Fail(ArchiveErrorKind::Damaged, "the directory of " + origin + " holds more than its " +
                                                   std::to_string(count) + " entries");
    }

    // Slots: local headers in offset order, each before the next one, all before the directory.
    std::vector<std::uint32_t> order(places.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return places[a].localOffset < places[b].localOffset; });
    for (std::size_t k = 0; k < order.size(); ++k) {
        EntryPlace& place = places[order[k]];
        place.slotEnd = k + 1 < order.size() ? places[order[k + 1]].localOffset : directoryOffset;
        const std::uint64_t least = kLocalHeaderBytes + entries[order[k]].name.size();
        if (place.slotEnd < place.localOffset || place.slotEnd - place.localOffset < least) {
            return Fail(ArchiveErrorKind::Damaged, "entry " + entries[order[k]].name + " of " + origin +
                                                       " overlaps the next entry or the directory");
        }
    }
    return {};
}

Status<ArchiveError> ZipReader::Impl::Copy(std::size_t index, const ZipChunkWriter& writer,
                                           std::size_t bufferBytes) const {
    const ZipEntry& entry = entries[index];
    const EntryPlace& place = places[index];
    const auto damaged = [&](const std::string& what) {
        return Fail(ArchiveErrorKind::EntryDamaged, "entry " + entry.name + " of " + origin + " " + what);
    };
    if (place.flags & kFlagEncrypted) return Fail(ArchiveErrorKind::Unsupported, "entry " + entry.name + " is encrypted");
    if (place.method != kMethodStored && place.method != kMethodDeflated) {
        return Fail(ArchiveErrorKind::Unsupported,
                    "entry " + entry.name + " uses compression method " + std::to_string(place.method));
    }
    if (entry.size > kMaxEntryBytes) {
        return Fail(ArchiveErrorKind::OverLimit, "entry " + entry.name + " declares " + std::to_string(entry.size) +
                                                     " bytes, more than the limit of " + std::to_string(kMaxEntryBytes));
    }
    if (place.method == kMethodStored && entry.compressedSize != entry.size) {
        return damaged("is stored with two different sizes");
    }
    const std::uint64_t slot = place.slotEnd - place.localOffset;
    const bool whole = entry.size <= bufferBytes && entry.compressedSize <= bufferBytes + kLocalExtraAllowance;
    Scratch& scratch = ThreadScratch();

    // The local header (and, for an entry read whole, its data with it) must agree with the directory.
    const std::size_t headerGuess = kLocalHeaderBytes + entry.name.size() + kLocalExtraAllowance;
    const std::uint64_t firstRead =
        std::min<std::uint64_t>(slot, headerGuess + (whole ? entry.compressedSize : 0));
    auto first = Read(place.localOffset, static_cast<std::size_t>(firstRead), scratch.in);
    if (!first) return first.error();
    const Fields local{*first};
    if (local.U32(0) != kLocalHeaderSignature) return damaged("has no local header");
    const std::size_t nameBytes = local.U16(26);
    const std::size_t extraBytes = local.U16(28);
    if (local.U16(8) != place.method) return damaged("has a local header that does not match the directory");
    if (nameBytes != entry.name.size() || kLocalHeaderBytes + nameBytes > first->size() ||
        std::memcmp(first->data() + kLocalHeaderBytes, entry.name.data(), nameBytes) != 0) {
        return damaged("has a local header that does not match the directory");
    }
    const std::uint64_t dataStart = kLocalHeaderBytes + nameBytes + extraBytes;  // within the slot
    if (dataStart > slot || entry.compressedSize > slot - dataStart) return damaged("runs past its place in the archive");

    if (whole) {
        std::span<const std::byte> packed;
        if (dataStart + entry.compressedSize <= first->size()) {
            packed = first->subspan(static_cast<std::size_t>(dataStart), static_cast<std::size_t>(entry.compressedSize));
        } else {
            auto again = Read(place.localOffset + dataStart, static_cast<std::size_t>(entry.compressedSize), scratch.in);
            if (!again) return again.error();
            packed = *again;
        }
        std::span<const std::byte> plain = packed;
        if (place.method == kMethodDeflated) {
            if (!scratch.inflater) scratch.inflater.reset(libdeflate_alloc_decompressor());
            if (!scratch.inflater) return Fail(ArchiveErrorKind::Io, "out of memory for an inflater");
            if (scratch.out.size() < entry.size + 1) scratch.out.resize(static_cast<std::size_t>(entry.size) + 1);
            const auto rc = libdeflate_deflate_decompress(scratch.inflater.get(), packed.data(), packed.size(),
                                                          scratch.out.data(), static_cast<std::size_t>(entry.size),
                                                          nullptr);
            if (rc != LIBDEFLATE_SUCCESS) {
                return damaged(rc == LIBDEFLATE_BAD_DATA ? std::string("does not inflate")
                                                         : "does not inflate to its " + std::to_string(entry.size) +
                                                               " declared bytes");
            }
            plain = std::span<const std::byte>(scratch.out.data(), static_cast<std::size_t>(entry.size));
        }
        if (Crc32(0, plain) != place.crc) return damaged("fails its checksum");
        if (plain.empty()) return {};
        return Give(writer, plain, entry);
    }

    // Streamed: read the compressed bytes step by step, hand out at most `bufferBytes` at a time, and
    // stop as soon as the entry would pass its declared size.
    std::vector<std::byte> out(std::min<std::size_t>(bufferBytes, kStreamInputBytes * 16));
    std::uint32_t crc = 0;
    std::uint64_t produced = 0;
    const auto hand = [&](std::span<const std::byte> chunk) -> Status<ArchiveError> {
        if (chunk.size() > entry.size - produced) return damaged("inflates past its declared size");
        produced += chunk.size();
        crc = Crc32(crc, chunk);
        return Give(writer, chunk, entry);
    };
    const std::uint64_t dataOffset = place.localOffset + dataStart;
    std::uint64_t consumed = 0;
    std::vector<std::byte> input;
    if (place.method == kMethodStored) {
        while (consumed < entry.compressedSize) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(bufferBytes, entry.compressedSize - consumed));
            auto chunk = Read(dataOffset + consumed, n, input);
            if (!chunk) return chunk.error();
            if (auto handed = hand(*chunk); !handed) return handed;
            consumed += n;
        }
    } else {
        z_stream z{};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return Fail(ArchiveErrorKind::Io, "cannot start inflating " + entry.name);
        struct End {
            z_stream& z;
            ~End() { inflateEnd(&z); }
        } end{z};
        const std::size_t step = fd ? kStreamInputBytes : static_cast<std::size_t>(std::numeric_limits<uInt>::max() / 2);
        // zlib asks for input once it has emptied what it had and still had room for output.
        bool needInput = true;
        for (;;) {
            if (z.avail_in == 0 && needInput) {
                if (consumed == entry.compressedSize) return damaged("ends before its data does");
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(step, entry.compressedSize - consumed));
                auto chunk = Read(dataOffset + consumed, n, input);
                if (!chunk) return chunk.error();
                z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(chunk->data()));
                z.avail_in = static_cast<uInt>(n);
                consumed += n;
            }
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            const int rc = inflate(&z, Z_NO_FLUSH);
            const std::size_t n = out.size() - z.avail_out;
            if (n > 0) {
                if (auto handed = hand(std::span<const std::byte>(out.data(), n)); !handed) return handed;
            }
            if (rc == Z_STREAM_END) break;
            if (rc == Z_BUF_ERROR && z.avail_in == 0) {
                needInput = true;
                continue;
            }
            if (rc != Z_OK) return damaged("does not inflate");
            needInput = z.avail_out != 0;
        }
    }
    if (produced != entry.size) return damaged("is shorter than its declared " + std::to_string(entry.size) + " bytes");
    if (crc != place.crc) return damaged("fails its checksum");
    return {};
}

Result<ZipReader, ArchiveError> ZipReader::TryOpenMemory(std::string bytes) {
    if (bytes.empty()) return Fail(ArchiveErrorKind::NotAnArchive, "empty input");
    auto impl = std::make_unique<Impl>();
    impl->bytes = std::move(bytes);
    impl->size = impl->bytes.size();
    impl->origin = "the archive in memory";
    if (auto read = impl->ReadDirectory(); !read) return read.error();
    return ZipReader(std::move(impl));
}

Result<ZipReader, ArchiveError> ZipReader::TryOpenFile(const std::filesystem::path& path) {
    auto impl = std::make_unique<Impl>();
    impl->origin = path.string();
    impl->fd = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!impl->fd || ::fstat(impl->fd.Get(), &st) != 0) {
        return Fail(ArchiveErrorKind::Io, "cannot open " + impl->origin + ": " + std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) return Fail(ArchiveErrorKind::Io, "cannot open " + impl->origin + ": not a file");
    if (st.st_size == 0) return Fail(ArchiveErrorKind::NotAnArchive, "empty file " + impl->origin);
    impl->size = static_cast<std::uint64_t>(st.st_size);
    if (auto read = impl->ReadDirectory(); !read) return read.error();
    return ZipReader(std::move(impl));
}

const std::vector<ZipEntry>& ZipReader::Entries() const { return impl->entries; }

Status<ArchiveError> ZipReader::TryCopyEntry(const ZipEntry& entry, const ZipChunkWriter& writer,
                                             std::size_t bufferBytes) const {
    if (entry.index >= impl->entries.size() || impl->entries[entry.index].name != entry.name) {
        return Fail(ArchiveErrorKind::NoSuchEntry, "no entry " + entry.name);
    }
    if (bufferBytes == 0) bufferBytes = kDefaultCopyBufferBytes;
    return impl->Copy(static_cast<std::size_t>(entry.index), writer, bufferBytes);
}

bool IsSafeEntryName(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
    std::size_t start = 0;
    // Using <= lets the loop see the empty segment after a final slash: in "folder/" it starts at
    // 7, the name's length, and is accepted. In "a//b" the empty segment is not the last, so the
    // name is refused. Only whole segments are compared, so "..a" passes.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view segment = name.substr(start, end - start);
        bool last = end == name.size();
        bool trailingSlash = last && segment.empty() && start > 0;  // "folder/"
        if (!trailingSlash && (segment.empty() || segment == "." || segment == "..")) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace platform
