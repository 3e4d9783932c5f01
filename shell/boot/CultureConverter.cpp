/*
 * Converts text to numbers and booleans by fixed rules, independent of the device's locale. The
 * Try functions return nullopt for text they cannot read, and the throwing ones are built on them.
 * Floating-point text first passes through Normalise(), which checks its shape and rewrites it for
 * from_chars, while integers go to from_chars almost directly and accept no thousands separators.
 * Surrounding space is trimmed in every case.
 */
#include "shell/boot/CultureConverter.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "platform/core/Text.h"

namespace Redizad {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
using platform::Trim;

// Checks the en-US shape and returns the text without thousands separators, ready for from_chars.
std::optional<std::string> Normalise(std::string_view text) {
    text = Trim(text);
    std::string out;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        // A leading plus is dropped because from_chars does not accept one.
        if (text[i] == '-') out.push_back('-');
        ++i;
    }
    bool digits = false;
    // A comma counts only after a digit, and group sizes are not checked: "1,234.5" becomes
    // "1234.5" and "1,2" becomes "12", but ",5" is refused.
    for (; i < text.size() && (IsDigit(text[i]) || (text[i] == ',' && digits)); ++i) {
        if (text[i] != ',') out.push_back(text[i]);
        digits = true;
    }
    if (i < text.size() && text[i] == '.') {
        out.push_back('.');
        for (++i; i < text.size() && IsDigit(text[i]); ++i) {
            out.push_back(text[i]);
            digits = true;
        }
    }
    // At least one digit is needed on either side of the point, so ".5" and "5." pass while "",
    // "-" and "." fail.
    if (!digits) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        out.push_back('e');
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) out.push_back(text[i++]);
        bool exponentDigits = false;
        for (; i < text.size() && IsDigit(text[i]); ++i) {
            out.push_back(text[i]);
            exponentDigits = true;
        }
        // An exponent mark must be followed by digits: "1e5" and "1e+5" pass, "1e" and "1e+" do
        // not.
        if (!exponentDigits) return std::nullopt;
    }
    // Anything left over, such as the unit in "12px" or a second point, refuses the whole text.
    if (i != text.size()) return std::nullopt;
    return out;
}

template <class T>
std::optional<T> ParseFloating(std::string_view value) {
    auto text = Normalise(value);
    if (!text) return std::nullopt;
    T result{};
    const char* begin = text->data();
    const char* end = begin + text->size();
    auto [ptr, ec] = std::from_chars(begin, end, result, std::chars_format::general);
    if (ptr != end) return std::nullopt;
    // Out of range reads as an infinity, the way the number's type overflows.
    if (ec == std::errc::result_out_of_range) {
        return text->front() == '-' ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
    }
    if (ec != std::errc()) return std::nullopt;
    return result;
}

template <class T>
std::optional<T> ParseInteger(std::string_view value) {
    auto text = Trim(value);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // Without this test "+-5" would lose its plus and be read as -5.
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    T result{};
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
    // The whole text must be used and fit the type. As a signed 32-bit value, 2147483647 is read
    // but 2147483648 is refused, not wrapped; "1,000" stops at the comma. For unsigned types
    // from_chars takes no minus, so "-1" is refused as well.
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return result;
}

}  // namespace

std::optional<float> CultureConverter::TryToSingle(std::string_view value) { return ParseFloating<float>(value); }
std::optional<double> CultureConverter::TryToDouble(std::string_view value) { return ParseFloating<double>(value); }

// A null pointer reads as zero, but an empty text holds no digits and throws in the overload
// below.
float CultureConverter::ToSingle(const char* value) { return value ? ToSingle(std::string_view(value)) : 0.0f; }

float CultureConverter::ToSingle(std::string_view value) {
    if (auto parsed = TryToSingle(value)) return *parsed;
    throw std::invalid_argument("CultureConverter: not a number: " + std::string(value));
}

double CultureConverter::ToDouble(const char* value) { return value ? ToDouble(std::string_view(value)) : 0.0; }

double CultureConverter::ToDouble(std::string_view value) {
    if (auto parsed = TryToDouble(value)) return *parsed;
    throw std::invalid_argument("CultureConverter: not a number: " + std::string(value));
}

std::optional<int> CultureConverter::TryToInt32(std::string_view value) { return ParseInteger<std::int32_t>(value); }
std::optional<unsigned> CultureConverter::TryToUInt32(std::string_view value) {
    return ParseInteger<std::uint32_t>(value);
}

std::optional<bool> CultureConverter::TryToBoolean(std::string_view value) {
    auto text = Trim(value);
    // Only the input is lowered, and only its ASCII letters, so word must be given in lower case.
    auto equalsIgnoringCase = [&](std::string_view word) {
        if (text.size() != word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            char c = text[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != word[i]) return false;
        }
        return true;
    };
    if (equalsIgnoringCase("true")) return true;
    if (equalsIgnoringCase("false")) return false;
    // Numbers are not booleans here: "1" and "0" give nullopt, as does an empty text.
    return std::nullopt;
}

}  // namespace Redizad
