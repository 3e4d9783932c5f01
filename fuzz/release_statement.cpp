// Whatever a server sends as the release statement "ablist.txt.sig": the parser reads it within bounds,
// and what it accepts is exactly the canonical text of what it read (so no two texts mean one statement,
// and every expiry it reads is one it writes back the same).
#include <cstdlib>
#include <string_view>

#include "shell/update/ListSignature.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto statement = Redizad::TryParseReleaseStatement(input);
    if (!statement) {
        if (statement.error().message.empty()) std::abort();
        return 0;
    }
    if (Redizad::FormatReleaseStatement(*statement) != input) std::abort();
    if (input.substr(0, statement->signedText.size()) != statement->signedText) std::abort();
    if (statement->claim.sequence == 0 || statement->claim.packageId.empty()) std::abort();
    return 0;
}
