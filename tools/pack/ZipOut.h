#pragma once
// Writes a zip archive whose bytes depend only on its entries: fixed entry times, entries in the order
// given, deflate at a fixed level.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace Redizad::Pack {

struct ZipEntry {
    std::string name;   // flat UTF-8 file name
    std::string data;
};

// Throws std::runtime_error when the archive cannot be written.
void WriteZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries);

}  // namespace Redizad::Pack
