#pragma once
// Builds a zip archive in memory for tests and release tools. Output is deterministic: fixed
// timestamps (1980-01-01 00:00), fixed attributes, entries in the order added, so the same input
// always gives the same bytes. Entries and archives stay below 4 GiB; past 65 534 entries the archive
// ends with a ZIP64 end record, which carries the count.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive/ArchiveError.h"

namespace platform {

enum class ZipMethod { Stored, Deflated };

class ZipWriter final {
public:
    // Names are UTF-8; non-ASCII names are flagged as UTF-8 in the archive.
    [[nodiscard]] Status<ArchiveError> TryAdd(std::string_view name, std::string_view data,
                                              ZipMethod method = ZipMethod::Deflated);
    [[nodiscard]] Status<ArchiveError> TryAddDirectory(std::string_view name);  // "/" appended if missing

    // The finished archive. The writer can keep adding afterwards; Finish() again includes them.
    std::string Finish() const;

    // Where the first byte of an entry's stored data lies in Finish()'s output (for tests that damage it).
    std::uint64_t DataOffset(std::size_t entryIndex) const;

private:
    struct Entry {
        std::string name;
        std::uint32_t crc = 0;
        std::uint32_t size = 0;
        std::uint32_t compressedSize = 0;
        std::uint16_t method = 0;
        std::uint32_t localHeaderOffset = 0;
        bool directory = false;
    };
    Status<ArchiveError> Append(Entry entry, std::string_view stored);

    std::vector<Entry> entries;
    std::string body;  // local headers and data
};

}  // namespace platform
