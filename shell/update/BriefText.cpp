/*
 * Shortens lists by item count and texts by bytes, then appends the full count so a reader of the
 * log can tell how much was left out.
 */
#include "shell/update/BriefText.h"

#include "platform/core/Utf8.h"

namespace Redizad {

std::string BriefJoin(const std::vector<std::string>& items, std::string_view separator, std::size_t shown) {
    std::string out;
    const std::size_t n = std::min(items.size(), shown);
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) out += separator;
        out += items[i];
    }
    if (items.size() > n) out += " ... (" + std::to_string(items.size()) + " in all)";
    return out;
}

std::string BriefText(std::string_view text, std::size_t maxBytes) {
    // The limit covers the text alone; the note about the full length comes on top of it.
    if (text.size() <= maxBytes) return std::string(text);
    return std::string(platform::Utf8PrefixBytes(text, maxBytes)) + " ... (" + std::to_string(text.size()) +
           " bytes in all)";
}

}  // namespace Redizad
