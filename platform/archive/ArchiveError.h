#pragma once
// What went wrong while reading or writing a zip archive. Every failure of the archive seam is one of
// these values; nothing is thrown across it.
#include <string>

#include "platform/core/Result.h"

namespace platform {

enum class ArchiveErrorKind {
    NotAnArchive,  // empty input, garbage, or an archive cut off before its directory
    Damaged,       // the directory or an entry's headers are inconsistent
    EntryDamaged,  // an entry's data does not inflate or fails its checksum
    Unsupported,   // encrypted entries, unknown compression methods, archives split over disks
    OverLimit,     // more entries, directory or entry bytes than docs/limits.md allows
    NoSuchEntry,
    WriterFailed,  // the caller's writer refused a chunk
    Io,            // the archive file could not be opened or read
};

struct ArchiveError {
    ArchiveErrorKind kind = ArchiveErrorKind::Damaged;
    std::string message;
};

}  // namespace platform
