/*
 * Hashes bytes into hexadecimal text and turns byte counts into short decimal megabyte texts.
 */
#include "Digest.h"

#include "platform/crypto/Sha1.h"

#include <charconv>
#include <stdexcept>

namespace Redizad::Pack {

std::string Sha1Upper(std::string_view bytes) { return platform::ToHex(platform::Sha1(bytes), platform::HexCase::Upper); }
std::string Sha1Lower(std::string_view bytes) { return platform::ToHex(platform::Sha1(bytes), platform::HexCase::Lower); }

std::string SizeMbText(std::uint64_t bytes) {
    const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
    char buf[64];
    // to_chars is locale-independent: "." whatever the environment says.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, mb, std::chars_format::fixed, 6);
    if (ec != std::errc()) throw std::runtime_error("size text failed");
    std::string text(buf, end);
    while (!text.empty() && text.back() == '0') text.pop_back();
    // 1048576 bytes give "1.000000", which the loop cuts to "1."; 1572864 bytes end as "1.5".
    if (!text.empty() && text.back() == '.') text.pop_back();
    // Only zero bytes reach this: one byte is about 0.00000095 MB and already rounds to 0.000001.
    if (text == "0") text = "0.000001";
    return text;
}

}  // namespace Redizad::Pack
