#include "Digest.h"

#include <openssl/evp.h>

#include <charconv>
#include <stdexcept>

namespace Redizad::Pack {
namespace {

std::string Sha1Hex(std::string_view bytes, const char* digits) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha1(), nullptr) != 1) {
        throw std::runtime_error("SHA-1 digest failed");
    }
    std::string out;
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        out.push_back(digits[md[i] >> 4]);
        out.push_back(digits[md[i] & 0x0F]);
    }
    return out;
}

}  // namespace

std::string Sha1Upper(std::string_view bytes) { return Sha1Hex(bytes, "0123456789ABCDEF"); }
std::string Sha1Lower(std::string_view bytes) { return Sha1Hex(bytes, "0123456789abcdef"); }

std::string SizeMbText(std::uint64_t bytes) {
    const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
    char buf[64];
    // to_chars is locale-independent: "." whatever the environment says.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, mb, std::chars_format::fixed, 6);
    if (ec != std::errc()) throw std::runtime_error("size text failed");
    std::string text(buf, end);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    if (text == "0") text = "0.000001";
    return text;
}

}  // namespace Redizad::Pack
