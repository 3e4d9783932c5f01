#pragma once
// SHA-1 digests and size texts exactly as the resource list carries them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Redizad::Pack {

// 40 upper-case hexadecimal digits.
std::string Sha1Upper(std::string_view bytes);
// 40 lower-case hexadecimal digits.
std::string Sha1Lower(std::string_view bytes);

// Megabytes (2^20 bytes) with "." as decimal point, at most six decimals, trailing zeros dropped.
// Never "0": the resource list needs a size above 0, so a tiny file counts as 0.000001.
std::string SizeMbText(std::uint64_t bytes);

}  // namespace Redizad::Pack
