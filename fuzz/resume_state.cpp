// What a resumable download reads that it did not make itself in this process: the side file kept
// beside a partly downloaded file (left by an earlier process, possibly torn by a crash), and a
// server's Content-Range and validator headers. The first byte chooses: 0 the input is a side file,
// which must read back the same once written again; 1 it is a Content-Range value, whose numbers must
// be in order; 2 its lines are "Name: value" headers, whose chosen validator must be fit to send back.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/http/ResumeState.h"

namespace {

void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "resume_state: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0:
            if (const auto state = platform::ParseResumeState(input)) {
                const auto again = platform::ParseResumeState(platform::FormatResumeState(*state));
                Check(again && again->keyDigest == state->keyDigest && again->validator == state->validator &&
                          again->length == state->length,
                      "a state read does not read back the same once written");
                Check(state->length > 0, "a state of an empty file was read");
            }
            break;
        case 1:
            if (const auto range = platform::ParseContentRange(input)) {
                Check(range->first <= range->last && range->last < range->length, "a range out of order was read");
            }
            break;
        default: {
            platform::WebHeaders headers;
            for (std::size_t start = 0; start < input.size();) {
                std::size_t end = input.find('\n', start);
                if (end == std::string_view::npos) end = input.size();
                const std::string_view line = input.substr(start, end - start);
                const std::size_t colon = line.find(':');
                if (colon != std::string_view::npos) headers.emplace_back(line.substr(0, colon), line.substr(colon + 1));
                start = end + 1;
            }
            const std::string validator = platform::ValidatorOf(headers);
            Check(validator.size() <= platform::kMaxValidatorBytes, "a validator too long was chosen");
            for (const char c : validator) {
                Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a validator that cannot be sent was chosen");
            }
            break;
        }
    }
    return 0;
}
