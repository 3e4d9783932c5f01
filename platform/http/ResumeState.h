#pragma once
// The pieces of a resumable download that read outside text: the side file kept beside a partly
// downloaded file (which key it was written for, the server's validator and the whole length), the
// Content-Range of a 206 answer, and the choice of validator among an answer's headers. Each parser
// refuses anything but the exact form it writes or expects.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/WebRequest.h"

namespace platform {

struct ResumeState {
    std::string keyDigest;   // SHA-1 (hex) of the request's resumeKey
    std::string validator;   // strong ETag or Last-Modified, as the server sent it
    std::uint64_t length = 0;  // of the whole file
};

// A side file holds a few short lines; anything longer is not one of ours.
inline constexpr std::size_t kMaxResumeStateBytes = 4096;
// Longer validators are not kept (the file is then downloaded as usual, never continued).
inline constexpr std::size_t kMaxValidatorBytes = 512;

std::string KeyDigestOf(std::string_view resumeKey);
std::string FormatResumeState(const ResumeState& state);
std::optional<ResumeState> ParseResumeState(std::string_view text);

struct ContentRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;    // inclusive
    std::uint64_t length = 0;  // of the whole file
};
// "bytes FIRST-LAST/LENGTH" with FIRST <= LAST < LENGTH; "*" lengths and anything else: nullopt.
std::optional<ContentRange> ParseContentRange(std::string_view value);

// The answer's strong ETag, else its Last-Modified; empty when it has neither (a weak ETag does not
// count), or when the value could not be sent back as an If-Range header.
std::string ValidatorOf(const WebHeaders& headers);

}  // namespace platform
