/*
 * Each added entry is turned straight into bytes: its data is checksummed, deflated if asked, and
 * appended to `body` behind a local header, while `entries` remembers the fields that the
 * directory repeats. Finish() copies `body`, writes one directory record per remembered entry,
 * then the end records that let a reader find the directory. Both lists grow together in Append(),
 * so an entry's place in `entries` matches its place in `body`, and the offsets stored there stay
 * valid as more is added.
 */
#include "platform/archive/ZipWriter.h"

#include <zlib.h>

#include <limits>

namespace platform {
namespace {

constexpr std::uint16_t kDosTime = 0;                        // 00:00:00
// Packed as years since 1980, month and day from the high bits down, giving 33. Month and day
// count from 1, so a plain 0 would not be a valid date.
constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
constexpr std::uint16_t kVersionNeeded = 20;
constexpr std::uint16_t kVersionNeededZip64 = 45;
constexpr std::uint16_t kVersionMadeBy = (3 << 8) | 20;  // Unix, so the mode bits below mean something
constexpr std::uint16_t kFlagUtf8 = 1 << 11;
// The Unix mode sits in the upper 16 bits: a regular file, rw-r--r--.
constexpr std::uint32_t kFileAttributes = 0100644u << 16;
// The low 0x10 is the DOS directory bit, for readers that ignore the Unix mode.
constexpr std::uint32_t kDirectoryAttributes = (040755u << 16) | 0x10;

// Zip fields are little-endian whatever the host: 0x0403 is written as 03 04. The wider writers
// build on this one, low half first.
void Put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& out, std::uint32_t v) {
    Put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    Put16(out, static_cast<std::uint16_t>(v >> 16));
}

void Put64(std::string& out, std::uint64_t v) {
    Put32(out, static_cast<std::uint32_t>(v & 0xFFFFFFFF));
    Put32(out, static_cast<std::uint32_t>(v >> 32));
}

bool IsAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Negative window bits give a bare deflate stream, without the zlib header and trailer, which is
// what zip stores. The output is sized by deflateBound() so that a single Z_FINISH call can
// complete; anything but Z_STREAM_END counts as failure.
bool RawDeflate(std::string_view data, std::string& out) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    out.resize(deflateBound(&z, static_cast<uLong>(data.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END;
}

}  // namespace

Status<ArchiveError> ZipWriter::TryAdd(std::string_view name, std::string_view data, ZipMethod method) {
    // A trailing "/" marks a folder in zip, so such names must go through TryAddDirectory().
    if (name.empty() || name.back() == '/')
        return ArchiveError{ArchiveErrorKind::Unsupported, "zip writer: bad file name '" + std::string(name) + "'"};
    if (data.size() > std::numeric_limits<std::uint32_t>::max() || data.size() > std::numeric_limits<uInt>::max())
        return ArchiveError{ArchiveErrorKind::Unsupported, "zip writer: entry too large " + std::string(name)};
    Entry e;
    e.name = std::string(name);
    e.size = static_cast<std::uint32_t>(data.size());
    // The checksum covers the uncompressed bytes, whichever method is used.
    e.crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    if (method == ZipMethod::Deflated) {
        std::string packed;
        if (!RawDeflate(data, packed))
            return ArchiveError{ArchiveErrorKind::Damaged, "zip writer: deflate failed for " + e.name};
        e.method = 8;
        e.compressedSize = static_cast<std::uint32_t>(packed.size());
        return Append(std::move(e), packed);
    }
    e.compressedSize = e.size;
    return Append(std::move(e), data);
}

Status<ArchiveError> ZipWriter::TryAddDirectory(std::string_view name) {
    if (name.empty()) return ArchiveError{ArchiveErrorKind::Unsupported, "zip writer: empty folder name"};
    Entry e;
    e.name = std::string(name);
    if (e.name.back() != '/') e.name.push_back('/');
    e.directory = true;
    return Append(std::move(e), {});
}

Status<ArchiveError> ZipWriter::Append(Entry e, std::string_view stored) {
    constexpr auto kMax32 = std::numeric_limits<std::uint32_t>::max();
    // Checked before anything is written, so a refused entry leaves the archive as it was. 30 is
    // the local header's fixed part; the name's length must fit a 16-bit field.
    if (e.name.size() > 0xFFFF || body.size() + 30 + e.name.size() + stored.size() > kMax32)
        return ArchiveError{ArchiveErrorKind::Unsupported, "zip writer: archive would need ZIP64 offsets"};
    // Taken before the header is appended, because the directory must point at the header's first
    // byte.
    e.localHeaderOffset = static_cast<std::uint32_t>(body.size());
    Put32(body, 0x04034b50);
    Put16(body, kVersionNeeded);
    Put16(body, IsAscii(e.name) ? 0 : kFlagUtf8);
    Put16(body, e.method);
    Put16(body, kDosTime);
    Put16(body, kDosDate);
    Put32(body, e.crc);
    Put32(body, e.compressedSize);
    Put32(body, e.size);
    Put16(body, static_cast<std::uint16_t>(e.name.size()));
    Put16(body, 0);
    body += e.name;
    body += stored;
    entries.push_back(std::move(e));
    return {};
}

std::string ZipWriter::Finish() const {
    std::string out = body;
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    for (const Entry& e : entries) {
        Put32(out, 0x02014b50);
        Put16(out, kVersionMadeBy);
        Put16(out, kVersionNeeded);
        Put16(out, IsAscii(e.name) ? 0 : kFlagUtf8);
        Put16(out, e.method);
        Put16(out, kDosTime);
        Put16(out, kDosDate);
        Put32(out, e.crc);
        Put32(out, e.compressedSize);
        Put32(out, e.size);
        Put16(out, static_cast<std::uint16_t>(e.name.size()));
        Put16(out, 0);  // extra
        Put16(out, 0);  // comment
        Put16(out, 0);  // disk
        Put16(out, 0);  // internal attributes
        Put32(out, e.directory ? kDirectoryAttributes : kFileAttributes);
        Put32(out, e.localHeaderOffset);
        out += e.name;
    }
    const auto directorySize = static_cast<std::uint32_t>(out.size() - directoryOffset);
    // More entries than the classic end record counts: a ZIP64 end record and its locator carry them.
    const bool zip64 = entries.size() >= 0xFFFF;
    // A 16-bit count of 0xFFFF is itself the ZIP64 marker, so 65 534 entries still use the classic
    // record and 65 535 do not.
    if (zip64) {
        const std::uint64_t end64Offset = out.size();
        Put32(out, 0x06064b50);
        // Two 2-byte fields, two 4-byte and four 8-byte ones: 4 + 8 + 32 = 44.
        Put64(out, 44);  // the record's size after this field
        Put16(out, kVersionMadeBy);
        Put16(out, kVersionNeededZip64);
        Put32(out, 0);
        Put32(out, 0);
        Put64(out, entries.size());
        Put64(out, entries.size());
        Put64(out, directorySize);
        Put64(out, directoryOffset);
        Put32(out, 0x07064b50);
        Put32(out, 0);
        // The locator points back to the start of the ZIP64 record, which is why that offset was
        // saved before writing it.
        Put64(out, end64Offset);
        Put32(out, 1);
    }
    const auto count = static_cast<std::uint16_t>(zip64 ? 0xFFFF : entries.size());
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, count);
    Put16(out, count);
    Put32(out, directorySize);
    Put32(out, directoryOffset);
    Put16(out, 0);
    return out;
}

std::uint64_t ZipWriter::DataOffset(std::size_t entryIndex) const {
    const Entry& e = entries.at(entryIndex);
    // Holds because Append() writes no extra field: a first entry named "a.txt" has its data at 0
    // + 30 + 5 = 35. An index out of range throws from at().
    return e.localHeaderOffset + 30u + e.name.size();
}

}  // namespace platform
