#pragma once
// Small text helpers shared by the platform and the shell. ASCII only: the texts they serve (header
// lines, configuration values, numbers) are ASCII where it matters, and UTF-8 passes through untouched.
#include <string_view>

namespace platform {

// Space, tab, line feed, carriage return, vertical tab, form feed; locale-independent.
constexpr bool IsAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The text without ASCII white space at either end.
constexpr std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsAsciiSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsAsciiSpace(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace platform
