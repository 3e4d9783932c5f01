/*
 * Turns the record of a partly downloaded file into four text lines and back, and reads the
 * server's Content-Range. ValidatorOf picks the header value that FormatResumeState stores with
 * the key digest and the whole length; ParseResumeState accepts that shape alone. Both parsers
 * read their numbers through one strict helper. The functions share no state and report a refusal
 * as nullopt or an empty string.
 */
#include "platform/http/ResumeState.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

#include "platform/core/Text.h"
#include "platform/crypto/Sha1.h"

namespace platform {
namespace {

constexpr std::string_view kStateHeader = "redizad-resume 1";

// A value that may go back into a request header as it is: printable, no line breaks.
bool SendableValue(std::string_view value) {
    if (value.empty() || value.size() > kMaxValidatorBytes) return false;
    return std::all_of(value.begin(), value.end(), [](char c) {
        // Where char is signed, bytes above 0x7F would be negative and fail the range test without
        // this cast.
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u != 0x7F;
    });
}

std::optional<std::uint64_t> ParseNumber(std::string_view text) {
    // Nineteen digits reach at most 9999999999999999999, which still fits 64 unsigned bits, so
    // longer text is refused before conversion.
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::string_view> Header(const WebHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() &&
            std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            })) {
            return std::string_view(value);
        }
    }
    return std::nullopt;
}

}  // namespace

std::string KeyDigestOf(std::string_view resumeKey) { return ToHex(Sha1(resumeKey)); }

std::string FormatResumeState(const ResumeState& state) {
    // A line break inside the validator would make five lines, which ParseResumeState refuses;
    // ValidatorOf never returns such a value.
    return std::string(kStateHeader) + "\n" + state.keyDigest + "\n" + state.validator + "\n" +
           std::to_string(state.length) + "\n";
}

std::optional<ResumeState> ParseResumeState(std::string_view text) {
    if (text.size() > kMaxResumeStateBytes) return std::nullopt;
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) return std::nullopt;  // cut short: not a whole state
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() != 4 || lines[0] != kStateHeader) return std::nullopt;
    const auto length = ParseNumber(lines[3]);
    if (lines[1].size() != 40 || !SendableValue(lines[2]) || !length || *length == 0) return std::nullopt;
    return ResumeState{std::string(lines[1]), std::string(lines[2]), *length};
}

std::optional<ContentRange> ParseContentRange(std::string_view value) {
    value = Trim(value);
    if (value.substr(0, 6) != "bytes ") return std::nullopt;
    value.remove_prefix(6);
    const std::size_t dash = value.find('-');
    const std::size_t slash = value.find('/');
    // With the slash after the dash, the count slash - dash - 1 below cannot wrap. For
    // "100-199/200" dash is 3 and slash is 7, so the middle part is the three characters "199".
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
    const auto first = ParseNumber(value.substr(0, dash));
    const auto last = ParseNumber(value.substr(dash + 1, slash - dash - 1));
    const auto length = ParseNumber(value.substr(slash + 1));
    if (!first || !last || !length || *first > *last || *last >= *length) return std::nullopt;
    return ContentRange{*first, *last, *length};
}

std::string ValidatorOf(const WebHeaders& headers) {
    // A weak ETag does not promise identical bytes, so parts of two answers could not be joined on
    // it; Last-Modified is tried instead.
    if (const auto etag = Header(headers, "ETag"); etag && etag->substr(0, 2) != "W/" && SendableValue(*etag)) {
        return std::string(*etag);
    }
    if (const auto modified = Header(headers, "Last-Modified"); modified && SendableValue(*modified)) {
        return std::string(*modified);
    }
    return {};
}

}  // namespace platform
