#pragma once
// Bounded forms of server-given texts and name lists for the log and the analyzer: a careless server
// can send a list of millions of names or an answer of megabytes, and the log must stay small.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Redizad {

// Names shown by BriefJoin in log lines and analyzer texts.
inline constexpr std::size_t kLoggedNames = 20;
// Bytes of a server's text (an answer, a list) written to one log line.
inline constexpr std::size_t kLoggedTextBytes = 16 * 1024;

// The first `shown` items joined by `separator`, then, when there are more, " ... (N in all)"; the
// whole join when they all fit.
// `items`: any sized range of texts (strings or string views).
template <typename Items>
std::string BriefJoin(const Items& items, std::string_view separator, std::size_t shown = kLoggedNames) {
    std::string out;
    const std::size_t n = std::min<std::size_t>(items.size(), shown);
    std::size_t i = 0;
    for (auto it = items.begin(); i < n; ++it, ++i) {
        if (i > 0) out += separator;
        out += std::string_view(*it);
    }
    if (items.size() > n) out += " ... (" + std::to_string(items.size()) + " in all)";
    return out;
}

// The text when it fits in `maxBytes`; otherwise its head, cut before a whole UTF-8 character, and
// " ... (N bytes in all)".
std::string BriefText(std::string_view text, std::size_t maxBytes = kLoggedTextBytes);

}  // namespace Redizad
