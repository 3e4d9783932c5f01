/*
 * Loads a key=value text into a sorted map, answers typed lookups from it and can write it back.
 * The constructor does the loading and does not report failure to its caller: a refused name or
 * missing text just leaves the map empty. The getters share Find(), which logs a missing key, and
 * the numeric ones then convert the stored text on every call. SetValue() changes memory only,
 * until Save() is called.
 */
#include "shell/boot/ConfigReader.h"

#include <stdexcept>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/files/AtomicFile.h"
#include "shell/boot/CultureConverter.h"
#include "shell/boot/SafeFileName.h"
#include "shell/boot/TextLines.h"

namespace Redizad {

std::unique_ptr<ConfigReader> ConfigReader::Read(const std::string& filename) {
    return std::make_unique<ConfigReader>(filename);
}

ConfigReader::ConfigReader(std::string name) : filename(std::move(name)) {
    // The name comes from the module; it may only name a text of the configs folder.
    if (!IsSafeFileName(filename)) {
        platform::Log::Error("ConfigReader: refused configuration name " + filename);
        return;
    }
    auto text = platform::Engine::Get().LoadText("configs/" + filename);
    if (!text) return;
    const auto lines = SplitLines(*text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Only a line of exactly two pieces is stored, so "a=b" is taken but "a=b=c" is logged and
        // skipped. A repeated key keeps its last value. The logged line index counts from 0.
        const auto pieces = SplitDroppingEmpty(lines[i], '=');
        if (pieces.size() == 2) {
            SetValue(std::string(pieces[0]), std::string(pieces[1]));
        } else {
            platform::Log::Error(platform::Log::Format("读取配置文件 {0} line={1} 出错", filename, i));
        }
    }
}

// The pointer leads into the map, so a later SetValue() for the same key changes the text behind
// it; the getters use it at once.
const std::string* ConfigReader::Find(const std::string& key) const {
    auto it = values.find(key);
    if (it != values.end()) return &it->second;
    platform::Log::Error("读取配置文件 " + filename + " key=" + key + " 出错");
    return nullptr;
}

std::string ConfigReader::GetString(const std::string& key) const {
    const auto* value = Find(key);
    return value ? *value : std::string();
}

std::int32_t ConfigReader::GetInt32(const std::string& key) const {
    const auto* value = Find(key);
    if (!value) return 0;
    if (auto number = CultureConverter::TryToInt32(*value)) return *number;
    throw std::invalid_argument("ConfigReader: " + filename + " key=" + key + " is not an integer: " + *value);
}

std::uint32_t ConfigReader::GetUInt32(const std::string& key) const {
    const auto* value = Find(key);
    if (!value) return 0;
    if (auto number = CultureConverter::TryToUInt32(*value)) return *number;
    throw std::invalid_argument("ConfigReader: " + filename + " key=" + key + " is not an unsigned integer: " +
                                *value);
}

void ConfigReader::SetValue(const std::string& key, const std::string& value) { values[key] = value; }

bool ConfigReader::Save() const {
    // Checked again because a reader with a refused name still exists and would otherwise write
    // outside the configs folder.
    if (!IsSafeFileName(filename)) {
        platform::Log::Error("ConfigReader: refused configuration name " + filename);
        return false;
    }
    std::string text;
    // The map's order decides the output: pairs are written sorted by key, not in the order they
    // were loaded.
    for (const auto& [key, value] : values) text += key + "=" + value + "\n";
    const auto folder = platform::Engine::Get().PackagePath() / "texts" / "configs";
    std::error_code ec;
    // The error code is not examined here; if the folder cannot be made, the write below fails and
    // reports it.
    std::filesystem::create_directories(folder, ec);
    auto status = platform::TryWriteFileAtomically(folder / (filename + ".txt"), text);
    if (!status) {
        platform::Log::Error("ConfigReader: cannot save " + filename + ": " + status.error().message);
        return false;
    }
    return true;
}

}  // namespace Redizad
