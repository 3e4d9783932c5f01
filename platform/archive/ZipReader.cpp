/*
 * Opens a zip archive through libzip, lists its entries once, and streams an entry's bytes to a
 * caller's writer on request. Both ways of opening end in ListEntries, whose vector answers
 * Entries() and is also what TryCopyEntry checks a requested entry against. libzip's error codes
 * become ArchiveError values through KindOf. The state sits behind one pointer, so moving a reader
 * leaves the buffer libzip reads at the same address.
 */
#include "platform/archive/ZipReader.h"

#include <zip.h>

#include <vector>

namespace platform {
namespace {

// Discarding closes the archive without trying to write anything back, which suits a handle opened
// read-only.
struct ArchiveCloser {
    void operator()(zip_t* za) const { zip_discard(za); }
};
struct EntryCloser {
    void operator()(zip_file_t* zf) const { zip_fclose(zf); }
};

// Sorts libzip's codes by what the caller can conclude: not a zip, one bad entry, an unsupported
// feature, or trouble reaching the file. Codes not listed, including a failed consistency check,
// count as Damaged.
ArchiveErrorKind KindOf(int zipErrorCode) {
    switch (zipErrorCode) {
        case ZIP_ER_NOZIP:
            return ArchiveErrorKind::NotAnArchive;
        case ZIP_ER_CRC:
        case ZIP_ER_ZLIB:
#ifdef ZIP_ER_COMPRESSED_DATA
        case ZIP_ER_COMPRESSED_DATA:
#endif
            return ArchiveErrorKind::EntryDamaged;
        case ZIP_ER_COMPNOTSUPP:
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD:
            return ArchiveErrorKind::Unsupported;
        case ZIP_ER_OPEN:
        case ZIP_ER_READ:
        case ZIP_ER_NOENT:
        case ZIP_ER_SEEK:
            return ArchiveErrorKind::Io;
        default:
            return ArchiveErrorKind::Damaged;
    }
}

// Consumes the error: the message is built before zip_error_fini because the text may belong to
// the error object. The caller must not use or finish it again.
ArchiveError ErrorFrom(zip_error_t* error, const std::string& what) {
    ArchiveError out{KindOf(zip_error_code_zip(error)), "zip: " + what + ": " + zip_error_strerror(error)};
    zip_error_fini(error);
    return out;
}

}  // namespace

struct ZipReader::Impl {
    std::string bytes;  // the archive's memory when opened from memory; libzip reads it in place
    // Declared after `bytes`, so it is destroyed first and libzip lets go of the buffer before the
    // memory is freed.
    std::unique_ptr<zip_t, ArchiveCloser> archive;
    std::vector<ZipEntry> entries;
};

ZipReader::ZipReader(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}
// The moves and the destructor are defaulted here, where Impl is complete, because unique_ptr
// needs the full type to delete it. A moved-from reader has no Impl, so it may only be assigned to
// or destroyed.
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

namespace {

// Reads the directory once, so iteration never touches libzip's error state.
Status<ArchiveError> ListEntries(zip_t* archive, std::vector<ZipEntry>& entries) {
    zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) return ArchiveError{ArchiveErrorKind::Damaged, "zip: cannot count entries"};
    entries.reserve(static_cast<std::size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // Default name encoding: UTF-8 when flagged or valid, otherwise converted from CP437 to UTF-8.
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            return ArchiveError{ArchiveErrorKind::Damaged, "zip: unreadable entry " + std::to_string(i)};
        ZipEntry e;
        // The index equals the position in the vector; TryCopyEntry relies on this when it looks
        // an entry up.
        e.index = static_cast<std::uint64_t>(i);
        e.name = st.name;
        // A size libzip does not report becomes 0 instead of an error. Copying reads until the
        // data ends and does not use this number.
        e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        e.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
        e.isDirectory = !e.name.empty() && e.name.back() == '/';
        entries.push_back(std::move(e));
    }
    return {};
}

}  // namespace

Result<ZipReader, ArchiveError> ZipReader::TryOpenMemory(std::string bytes) {
    // libzip opens zero bytes as a new empty archive; as input that is never an archive.
    if (bytes.empty()) return ArchiveError{ArchiveErrorKind::NotAnArchive, "zip: empty input"};
    auto impl = std::make_unique<Impl>();
    // The string reaches its final place before libzip gets its address. A short string keeps its
    // characters inside the object, so moving it later would leave libzip with a stale pointer.
    impl->bytes = std::move(bytes);
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, which stays owned by Impl.
    zip_source_t* source = zip_source_buffer_create(impl->bytes.data(), impl->bytes.size(), 0, &error);
    if (!source) return ErrorFrom(&error, "cannot wrap buffer");
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) {
        // A successful open hands the source to the archive; after a failed one it is still ours
        // to free.
        zip_source_free(source);
        return ErrorFrom(&error, "cannot open archive in memory");
    }
    zip_error_fini(&error);
    // Owned before listing starts, so an early return on a listing error still closes the archive.
    impl->archive.reset(archive);
    if (auto listed = ListEntries(archive, impl->entries); !listed) return listed.error();
    return ZipReader(std::move(impl));
}

Result<ZipReader, ArchiveError> ZipReader::TryOpenFile(const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code overload turns a missing file into a returned Io error where the other one
    // would throw.
    auto size = std::filesystem::file_size(path, ec);
    if (ec) return ArchiveError{ArchiveErrorKind::Io, "zip: cannot open " + path.string() + ": " + ec.message()};
    if (size == 0) return ArchiveError{ArchiveErrorKind::NotAnArchive, "zip: empty file " + path.string()};
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive) {
        // zip_open reports a bare code, so it is wrapped in a zip_error_t to share ErrorFrom with
        // the memory path.
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        return ErrorFrom(&error, "cannot open " + path.string());
    }
    auto impl = std::make_unique<Impl>();
    impl->archive.reset(archive);
    if (auto listed = ListEntries(archive, impl->entries); !listed) return listed.error();
    return ZipReader(std::move(impl));
}

const std::vector<ZipEntry>& ZipReader::Entries() const { return impl->entries; }

Status<ArchiveError> ZipReader::TryCopyEntry(const ZipEntry& entry, const ZipChunkWriter& writer,
                                             std::size_t bufferBytes) const {
    // Index and name must both match, so an entry listed by another reader is not accepted on its
    // position alone: index 3 named "a.txt" fails if entry 3 here is "b.txt".
    if (entry.index >= impl->entries.size() || impl->entries[entry.index].name != entry.name)
        return ArchiveError{ArchiveErrorKind::NoSuchEntry, "zip: no entry " + entry.name};
    // An empty buffer would make the first read return 0, which the loop below takes for the end
    // of the entry.
    if (bufferBytes == 0) bufferBytes = kDefaultCopyBufferBytes;
    zip_t* archive = impl->archive.get();
    std::unique_ptr<zip_file_t, EntryCloser> file(zip_fopen_index(archive, entry.index, 0));
    if (!file) {
        zip_error_t error;
        zip_error_init_with_code(&error, zip_error_code_zip(zip_get_error(archive)));
        // The code has been copied by now; clearing the archive's error keeps this failure from
        // lingering in the shared handle.
        zip_error_clear(archive);
        return ErrorFrom(&error, "cannot open entry " + entry.name);
    }
    std::vector<std::byte> buffer(bufferBytes);
    for (;;) {
        // Zero means the end and is the sole way to succeed; a negative count is a failure
        // recorded on the entry's handle, not on the archive. A 5000-byte entry with the default
        // 2048-byte buffer takes at least three chunks.
        zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
        if (n == 0) return {};
        if (n < 0) {
            zip_error_t error;
            zip_error_init_with_code(&error, zip_error_code_zip(zip_file_get_error(file.get())));
            return ErrorFrom(&error, "cannot read entry " + entry.name);
        }
        bool accepted = false;
        try {
            // An empty writer counts as a refusal, and so does one that throws. With an entry of
            // no bytes the writer is never consulted, so the copy succeeds.
            accepted = writer && writer(std::span(buffer.data(), static_cast<std::size_t>(n)));
        } catch (...) {
            accepted = false;
        }
        if (!accepted) return ArchiveError{ArchiveErrorKind::WriterFailed, "zip: writer stopped at entry " + entry.name};
    }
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
