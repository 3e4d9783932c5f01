#pragma once
// Byte surgery on archives built by platform::ZipWriter (no archive comment), for tests of damaged input:
// where the end record and each directory header lie, and writes of their little-endian fields.
#include <cstddef>
#include <cstdint>
#include <string>

namespace rztest::zip {

inline std::uint32_t Get32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}
inline void Set16(std::string& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}
inline void Set32(std::string& b, std::size_t at, std::uint32_t v) {
    Set16(b, at, static_cast<std::uint16_t>(v & 0xFFFF));
    Set16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}
inline std::size_t EndRecord(const std::string& b) { return b.size() - 22; }
// Field offsets inside a directory header: +8 flags, +10 method, +16 CRC, +20 compressed size,
// +24 size, +42 local header offset.
inline std::size_t DirectoryHeader(const std::string& b, std::size_t entry) {
    std::size_t at = Get32(b, EndRecord(b) + 16);
    for (std::size_t i = 0; i < entry; ++i) {
        at += 46 + (static_cast<unsigned char>(b[at + 28]) | static_cast<unsigned char>(b[at + 29]) << 8);
    }
    return at;
}
// Puts a ZIP64 end record and its locator in front of the end record, declaring `count` entries for
// the same directory.
inline void DeclareEntryCount(std::string& b, std::uint32_t count) {
    std::string end64(56, '\0');
    Set32(end64, 0, 0x06064b50);
    Set32(end64, 4, 44);
    Set32(end64, 24, count);
    Set32(end64, 32, count);
    Set32(end64, 40, Get32(b, EndRecord(b) + 12));
    Set32(end64, 48, Get32(b, EndRecord(b) + 16));
    std::string locator(20, '\0');
    Set32(locator, 0, 0x07064b50);
    Set32(locator, 8, static_cast<std::uint32_t>(EndRecord(b)));
    Set32(locator, 16, 1);
    b.insert(EndRecord(b), end64 + locator);
    Set16(b, EndRecord(b) + 8, 0xFFFF);
    Set16(b, EndRecord(b) + 10, 0xFFFF);
}

}  // namespace rztest::zip
