/*
 * Keeps a small key=value table in memory, filled from the text packaged with the build and then
 * from the copy saved on the device, so that a saved pair wins over a packaged one. Both texts
 * pass through the same line parser and the same bounded insert, which keeps a running byte count
 * equal to the size of the text that saving writes. A lookup yields a pointer or null and logs the
 * miss; the getters turn null into an empty text or 0. The name is checked before loading and
 * again before saving, because it becomes part of a path.
 */
#include "shell/boot/ConfigReader.h"

#include <stdexcept>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileRead.h"
#include "shell/boot/CultureConverter.h"
#include "shell/boot/SafeFileName.h"
#include "shell/boot/TextLines.h"

namespace Redizad {
namespace {

// Bytes of one pair in the saved text: "key=value\n".
std::size_t PairBytes(const std::string& key, const std::string& value) { return key.size() + value.size() + 2; }

}  // namespace

std::unique_ptr<ConfigReader> ConfigReader::Read(const std::string& filename) {
    return std::make_unique<ConfigReader>(filename);
}

ConfigReader::ConfigReader(std::string name) : filename(std::move(name)) {
    // The name comes from the module; it may only name a text of the configs folder.
    if (!IsSafeFileName(filename)) {
        // A refused name leaves an empty reader that still accepts pairs in memory; Save refuses
        // the same name.
        platform::Log::Error("ConfigReader: refused configuration name " + filename);
        return;
    }
    if (auto text = platform::Engine::Get().LoadText("configs/" + filename)) LoadText(*text);
    // A saved copy: its pairs replace the build's (an earlier build wrote them into the package's
    // folder, which the line above still reads).
    const auto saved = SavedPath();
    std::error_code ec;
    // Having no saved copy is normal, so it ends the load without a log line. An error while
    // asking also gives false and is treated the same way.
    if (!std::filesystem::exists(saved, ec)) return;
    // The limit is the one SetValue holds the pairs to, so a text written by Save fits within it.
    auto text = platform::TryReadFile(saved, kMaxTextBytes);
    if (!text) {
        platform::Log::Error("ConfigReader: the saved " + filename + " is not read: " + text.error().message);
        return;
    }
    LoadText(*text);
}

std::filesystem::path ConfigReader::SavedPath() const {
    return platform::Engine::Get().PersistentDataPath() / "configs" / (filename + ".txt");
}

void ConfigReader::LoadText(std::string_view text) {
    const auto lines = SplitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto pieces = SplitDroppingEmpty(lines[i], '=');
        // Exactly two pieces make a pair: "a=b=c" splits into three, is logged with its zero-based
        // line index and skipped, and the next line is still read.
        if (pieces.size() != 2) {
            platform::Log::Error(platform::Log::Format("读取配置文件 {0} line={1} 出错", filename, i));
            continue;
        }
        if (auto set = SetValue(std::string(pieces[0]), std::string(pieces[1])); !set) {
            platform::Log::Error(platform::Log::Format("读取配置文件 {0} line={1} 出错", filename, i) + ": " +
                                 set.error().message);
        }
    }
}

// The pointer leads into the map, so a later SetValue of the same key changes the text behind it.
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

platform::Status<> ConfigReader::SetValue(const std::string& key, const std::string& value) {
    const std::string what = "ConfigReader: " + filename + ": ";
    // Each check comes before the two writes at the end, which is what leaves the reader unchanged
    // when a pair is refused.
    if (key.size() > kMaxValueBytes || value.size() > kMaxValueBytes) {
        return platform::Error{what + "a key or value of " + std::to_string(std::max(key.size(), value.size())) +
                               " bytes is longer than the limit of " + std::to_string(kMaxValueBytes)};
    }
    auto it = values.find(key);
    const std::size_t replaced = it == values.end() ? 0 : PairBytes(key, it->second);
    // The replaced pair was counted when it was stored, so the subtraction cannot go below zero.
    // Replacing "a=1" (4 bytes with its line end) by "a=22" (5 bytes) turns a count of 4 into 4 -
    // 4 + 5 = 5.
    const std::size_t total = textBytes - replaced + PairBytes(key, value);
    if (total > kMaxTextBytes) {
        return platform::Error{what + "the pairs would take " + std::to_string(total) +
                               " bytes, more than the limit of " + std::to_string(kMaxTextBytes)};
    }
    // Only a new key counts against the entry limit; a full reader still takes new values for the
    // keys it has.
    if (it == values.end() && values.size() >= kMaxEntries) {
        return platform::Error{what + "more than " + std::to_string(kMaxEntries) + " keys"};
    }
    values[key] = value;
    textBytes = total;
    return {};
}

bool ConfigReader::Save() const {
    if (!IsSafeFileName(filename)) {
        platform::Log::Error("ConfigReader: refused configuration name " + filename);
        return false;
    }
    std::string text;
    text.reserve(textBytes);
    // The map is ordered by key, so equal pairs give the same file text whatever order they were
    // set in.
    for (const auto& [key, value] : values) text += key + "=" + value + "\n";
    const auto target = SavedPath();
    std::error_code ec;
    // The error is not looked at here: without the folder the write below fails, and that failure
    // is logged.
    std::filesystem::create_directories(target.parent_path(), ec);
    auto status = platform::TryWriteFileAtomically(target, text);
    if (!status) {
        platform::Log::Error("ConfigReader: cannot save " + filename + ": " + status.error().message);
        return false;
    }
    return true;
}

}  // namespace Redizad
