#pragma once
// A small key=value text stored with the build ("configs/<name>"), one pair per line. Loading happens
// in the constructor; a missing text leaves the reader empty. Malformed lines and missing keys are
// logged as errors and read as empty / 0, so callers always get a value.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Redizad {

class ConfigReader final {
public:
    static std::unique_ptr<ConfigReader> Read(const std::string& filename);
    explicit ConfigReader(std::string filename);

    std::string GetString(const std::string& key) const;
    // NOTE: a present value that is not a number throws std::invalid_argument.
    std::int32_t GetInt32(const std::string& key) const;
    std::uint32_t GetUInt32(const std::string& key) const;
    void SetValue(const std::string& key, const std::string& value);
    // Writes the pairs back to texts/configs/<filename>.txt of the package (development builds, where
    // the package folder is the writable project). False (logged) when it cannot be written.
    bool Save() const;

    const std::string& Filename() const { return filename; }
    const std::map<std::string, std::string>& Values() const { return values; }

private:
    const std::string* Find(const std::string& key) const;

    std::string filename;
    std::map<std::string, std::string> values;
};

}  // namespace Redizad
