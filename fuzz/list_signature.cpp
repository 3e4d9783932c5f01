// Whatever a server sends as "ablist.txt.sig" (and as the list before it), the check reads it within
// bounds and never accepts it: nobody but the holder of the private key can make a valid one.
#include <cstdlib>
#include <string_view>

#include "shell/update/ListSignature.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first line is the list, the rest the signature file.
    const std::size_t split = input.find('\n');
    const std::string_view list = split == std::string_view::npos ? std::string_view() : input.substr(0, split + 1);
    const std::string_view signature = split == std::string_view::npos ? input : input.substr(split + 1);
    const auto key = platform::FromHex<32>("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    if (Redizad::TryVerifyListSignature(list, signature, *key)) std::abort();
    return 0;
}
