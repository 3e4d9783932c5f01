#include "shell/update/BriefText.h"

#include "platform/core/Utf8.h"

namespace Redizad {

std::string BriefText(std::string_view text, std::size_t maxBytes) {
    // The limit covers the text alone; the note about the full length comes on top of it.
    if (text.size() <= maxBytes) return std::string(text);
    return std::string(platform::Utf8PrefixBytes(text, maxBytes)) + " ... (" + std::to_string(text.size()) +
           " bytes in all)";
}

}  // namespace Redizad
