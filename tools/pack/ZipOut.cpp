/*
 * Builds the archive through libzip: entries are queued one by one in the caller's order, and
 * zip_close then compresses and writes them.
 */
#include "ZipOut.h"

#include <zip.h>

#include <cstdio>
#include <stdexcept>

namespace Redizad::Pack {
namespace {

// 2020-01-01 00:00:00 in MS-DOS date/time form: every entry carries this time.
constexpr zip_uint16_t kDosTime = 0;
// Years count from 1980 in the top bits, then month and day: 40 << 9 | 1 << 5 | 1 = 20513.
constexpr zip_uint16_t kDosDate = ((2020 - 1980) << 9) | (1 << 5) | 1;

}  // namespace

void WriteZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries) {
    // ZIP_EXCL below refuses an existing file, so an earlier archive has to go first.
    std::filesystem::remove(file);
    int err = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_EXCL, &err);
    if (archive == nullptr) {
        throw std::runtime_error("cannot create " + file.string() + " (libzip error " + std::to_string(err) + ")");
    }
    auto fail = [&](const std::string& what) {
        // The error text belongs to the archive, so it is copied before zip_discard frees it.
        const std::string message = what + ": " + zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error(message);
    };
    for (const ZipEntry& entry : entries) {
        // The source keeps a pointer into entry.data; entries outlive zip_close below.
        zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
        if (source == nullptr) fail("zip source for " + entry.name);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A successful zip_file_add takes ownership of the source; after a failed one it must
            // be freed here.
            zip_source_free(source);
            fail("zip entry " + entry.name);
        }
        const auto i = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(archive, i, ZIP_CM_DEFLATE, 6) != 0) fail("compression of " + entry.name);
        if (zip_file_set_dostime(archive, i, kDosTime, kDosDate, 0) != 0) fail("time of " + entry.name);
        // The upper 16 bits hold the Unix mode: a regular file, rw-r--r--.
        if (zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, 0100644u << 16) != 0) {
            fail("attributes of " + entry.name);
        }
    }
    if (zip_close(archive) != 0) fail("writing " + file.string());
}

}  // namespace Redizad::Pack
