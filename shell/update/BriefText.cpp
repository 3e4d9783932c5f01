#include "shell/update/BriefText.h"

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
    if (text.size() <= maxBytes) return std::string(text);
    std::size_t cut = maxBytes;
    // Back over continuation bytes (10xxxxxx) to the first byte of the character that does not fit.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + " ... (" + std::to_string(text.size()) + " bytes in all)";
}

}  // namespace Redizad
