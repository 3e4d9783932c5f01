#pragma once
// A small key=value text stored with the build ("configs/<name>"), one pair per line, and the copy the
// reader saves in the persistent data folder ("configs/<name>.txt" there), whose pairs replace the
// build's. Loading happens in the constructor; a missing text leaves the reader empty. Malformed lines
// and missing keys are logged as errors and read as empty / 0, so callers always get a value. Bounded:
// the module fills readers, and what Save writes must stay a small file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Result.h"

namespace Redizad {

class ConfigReader final {
public:
    // A key or a value of at most this many bytes.
    static constexpr std::size_t kMaxValueBytes = std::size_t{1} << 20;
    // The whole text ("key=value\n" per pair) of at most this many bytes, in at most kMaxEntries pairs.
    static constexpr std::size_t kMaxTextBytes = std::size_t{8} << 20;
    static constexpr std::size_t kMaxEntries = 65536;

    static std::unique_ptr<ConfigReader> Read(const std::string& filename);
    explicit ConfigReader(std::string filename);

    std::string GetString(const std::string& key) const;
    // NOTE: a present value that is not a number throws std::invalid_argument.
    std::int32_t GetInt32(const std::string& key) const;
    std::uint32_t GetUInt32(const std::string& key) const;
    // Replaces any value of `key`. Fails, leaving the reader as it was, when the key or the value is
    // longer than kMaxValueBytes or the text would pass kMaxTextBytes or kMaxEntries.
    platform::Status<> SetValue(const std::string& key, const std::string& value);
    // Writes the pairs to SavedPath(), which the next Read takes over the build's text. False (logged)
    // when the name is not a plain file name or the file cannot be written.
    bool Save() const;

    const std::string& Filename() const { return filename; }
    const std::map<std::string, std::string>& Values() const { return values; }
    // Bytes of the text Save writes.
    std::size_t TextBytes() const { return textBytes; }
    // "configs/<filename>.txt" in the persistent data folder.
    std::filesystem::path SavedPath() const;

private:
    const std::string* Find(const std::string& key) const;
    void LoadText(std::string_view text);

    std::string filename;
    std::map<std::string, std::string> values;
    std::size_t textBytes = 0;
};

}  // namespace Redizad
