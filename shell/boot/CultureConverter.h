#pragma once
// Parses decimal numbers the English (United States) way on every device, whatever the process
// locale: "." decimal point, "," thousands separator in the integer part, optional sign and exponent,
// surrounding white space allowed. The parse never consults the C or C++ locale.
#include <optional>
#include <string_view>

namespace Redizad {

class CultureConverter final {
public:
    static constexpr const char* culture = "en-US";

    // nullopt for text that is not such a number.
    static std::optional<float> TryToSingle(std::string_view value);
    static std::optional<double> TryToDouble(std::string_view value);
    // NOTE: throw std::invalid_argument for text that is not a number; a null value gives 0.
    static float ToSingle(const char* value);
    static float ToSingle(std::string_view value);
    static double ToDouble(const char* value);
    static double ToDouble(std::string_view value);

    // A signed 32-bit integer with English conventions: optional sign, digits, surrounding white space.
    static std::optional<int> TryToInt32(std::string_view value);
    static std::optional<unsigned> TryToUInt32(std::string_view value);
    // "true" or "false" in any letter case, surrounding white space allowed.
    static std::optional<bool> TryToBoolean(std::string_view value);
};

}  // namespace Redizad
