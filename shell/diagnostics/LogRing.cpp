/*
 * Splits log texts into bounded lines and keeps the newest ones in a deque behind a mutex. Readers
 * get copies through Tail, so they hold no reference into the deque while other threads write.
 */
#include "shell/diagnostics/LogRing.h"

#include <algorithm>
#include <string>

#include "platform/core/Utf8.h"

namespace Redizad {
namespace {

// `text` cut to at most kMaxLineBytes, never inside a character.
std::string Bounded(std::string_view text) {
    if (text.size() <= LogRing::kMaxLineBytes) return std::string(text);
    constexpr std::string_view kEllipsis = "…";
    // The ellipsis takes 3 bytes in UTF-8, so at most 509 bytes of the text remain before it.
    return std::string(platform::Utf8PrefixBytes(text, LogRing::kMaxLineBytes - kEllipsis.size())) + std::string(kEllipsis);
}

}  // namespace

void LogRing::Add(platform::LogLevel level, std::string_view text) {
    std::vector<std::string> pieces;
    // Empty pieces are dropped, so "a\r\n\nb" gives just "a" and "b".
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        if (end > start) pieces.push_back(Bounded(text.substr(start, end - start)));
        start = end + 1;
    }
    if (pieces.empty()) pieces.emplace_back();  // an empty log line still shows as a line
    // Locked after the splitting to keep the lock short; the pieces of one text stay together.
    std::lock_guard lock(mutex);
    for (auto& piece : pieces) {
        if (lines.size() >= capacity) lines.pop_front();
        lines.push_back({level, std::move(piece)});
        ++added;
    }
}

void LogRing::Clear() {
    std::lock_guard lock(mutex);
    lines.clear();
}

std::size_t LogRing::Size() const {
    std::lock_guard lock(mutex);
    return lines.size();
}

std::uint64_t LogRing::Added() const {
    std::lock_guard lock(mutex);
    return added;
}

std::vector<platform::LogLine> LogRing::Tail(std::size_t skipNewest, std::size_t count) const {
    std::lock_guard lock(mutex);
    // Both counts are clamped: with 10 lines, skipping 3 and asking for 4 returns indices 3 to 6.
    const std::size_t end = lines.size() - std::min(skipNewest, lines.size());
    const std::size_t begin = end - std::min(count, end);
    return {lines.begin() + static_cast<std::ptrdiff_t>(begin), lines.begin() + static_cast<std::ptrdiff_t>(end)};
}

}  // namespace Redizad
