#pragma once
// Small file helpers of the release tools; all throw std::runtime_error naming the file.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "platform/json/Json.h"

namespace Redizad::Pack {

std::string ReadFile(const std::filesystem::path& file);
// A JSON source of the release (our own files, so the limits are generous).
platform::Json ReadJsonFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, std::string_view data);
// Writes to a temporary sibling first and renames, so a reader never sees a half-written file.
void WriteFileAtomic(const std::filesystem::path& file, std::string_view data);
// Regular files under `dir`, by path relative to it ("/"-separated), sorted. Hidden files are skipped.
std::map<std::string, std::filesystem::path> ListFiles(const std::filesystem::path& dir);

}  // namespace Redizad::Pack
