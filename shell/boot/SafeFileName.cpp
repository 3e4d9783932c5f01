/*
 * Checks that a name is a single path component before joining it to a folder; a rejected name
 * yields no path.
 */
#include "shell/boot/SafeFileName.h"

namespace Redizad {

bool IsSafeFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        // Without the cast, a UTF-8 byte such as 0xC3 would be negative where char is signed and
        // be rejected as a control character.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

std::optional<std::filesystem::path> SafePathInFolder(const std::filesystem::path& folder, std::string_view name) {
    if (!IsSafeFileName(name)) return std::nullopt;
    // Building from a u8string makes the path read the bytes as UTF-8 instead of the platform's
    // narrow encoding.
    return folder / std::filesystem::path(std::u8string(name.begin(), name.end()));
}

}  // namespace Redizad
