// Whatever a server sends as "ablist.txt.sig" (and as the list before it), the check reads it within
// bounds and never accepts it: nobody but the holder of a trusted private key can make a valid one.
#include <cstdlib>
#include <string_view>

#include "shell/update/ListSignature.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first line is the list, the rest the statement.
    const std::size_t split = input.find('\n');
    const std::string_view list = split == std::string_view::npos ? std::string_view() : input.substr(0, split + 1);
    const std::string_view statement = split == std::string_view::npos ? input : input.substr(split + 1);
    // RFC 8032's first test key and the sample key (whose seeds here carry real signatures).
    const platform::Ed25519PublicKey keys[] = {
        *platform::FromHex<32>("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"),
        *platform::FromHex<32>("8d3ad1289e916db36a879254ccdab4a6792b4024a3940376ea5d99682e2ebb04")};
    Redizad::StatementExpectation expected;
    expected.trustedKeys = keys;
    expected.packageId = "com.redizad.brivo";
    if (Redizad::TryVerifyReleaseStatement(list, statement, expected)) std::abort();
    return 0;
}
