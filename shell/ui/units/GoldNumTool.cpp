#include "shell/ui/units/GoldNumTool.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Redizad {
namespace {

// `value` with `decimals` (0 or 2) digits after the point: nearest, exact ties away from zero.
std::string Fixed(double value, int decimals) {
    const double factor = decimals == 0 ? 1.0 : 100.0;
    const double scaled = value * factor;
    // When the scaled value is exact and lies halfway, printf would round the tie to even.
    if (std::isfinite(scaled) && std::fma(value, factor, -scaled) == 0 && std::fabs(scaled - std::trunc(scaled)) == 0.5) {
        value = std::round(scaled) / factor;
    }
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text = buffer;
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

}  // namespace

std::string GoldNumTool::UnitName(GoldUnit unit) {
    static constexpr std::array<const char*, 4> kFirst{"K", "M", "B", "T"};
    const int i = static_cast<int>(unit);
    if (i < 0 || i >= kUnitCount) return {};
    if (i < 4) return kFirst[static_cast<std::size_t>(i)];
    return std::string(2, static_cast<char>('A' + (i - 4)));
}

std::string GoldNumTool::NumUnit(double num) {
    if (std::isnan(num)) return "NaN";
    if (std::isinf(num)) return num > 0 ? "Infinity" : "-Infinity";
    if (num < 1000) return Fixed(num, 0);
    // The unit is the largest whose scale the amount reaches, and the amount is divided by that scale
    // once: dividing by 1000 unit after unit drifts, so that some exact powers of 1000 would show as
    // "1000.00" of the unit below.
    static const std::array<double, kUnitCount> scales = [] {
        std::array<double, kUnitCount> s{};
        for (int i = 0; i < kUnitCount; ++i) s[static_cast<std::size_t>(i)] = std::strtod(("1e" + std::to_string(3 * (i + 1))).c_str(), nullptr);
        return s;
    }();
    int i = 0;
    while (i + 1 < kUnitCount && num >= scales[static_cast<std::size_t>(i + 1)]) ++i;
    num /= scales[static_cast<std::size_t>(i)];
    return Fixed(num, 2) + UnitName(static_cast<GoldUnit>(i));
}

}  // namespace Redizad
