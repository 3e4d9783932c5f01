/*
 * Checks how GoldNumTool turns a number into a short label, first with a table of chosen values
 * and then by walking through every unit. The unit is picked from the unrounded value, so rounding
 * can show 1000.00 of a unit without moving to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "shell/ui/units/GoldNumTool.h"

using Redizad::GoldNumTool;

namespace {

TEST(GoldNumTool, Labels) {
    struct Case {
        double num;
        const char* label;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Halves round away from zero, negative numbers get no unit, and values beyond the last unit
    // keep counting in ZZ. 1125 is exactly 1.125 thousand and rounds up, while 1.005 has no exact
    // binary form and shows as 1.00K.
    const Case cases[] = {
        {0, "0"}, {-0.0, "0"}, {-0.4, "0"}, {0.5, "1"}, {2.5, "3"}, {-2.5, "-3"}, {999, "999"}, {999.4, "999"},
        {999.5, "1000"}, {-1500, "-1500"}, {-1e12, "-1000000000000"},
        {1000, "1.00K"}, {1500, "1.50K"}, {1125, "1.13K"}, {1005, "1.00K"}, {999999, "1000.00K"},
        {1e6, "1.00M"}, {2.5e9, "2.50B"}, {1e12, "1.00T"}, {999.994e12, "999.99T"},
        {1e15, "1.00AA"}, {1e18, "1.00BB"}, {1e90, "1.00ZZ"}, {1e93, "1000.00ZZ"}, {5e95, "500000.00ZZ"},
        {std::nan(""), "NaN"}, {inf, "Infinity"}, {-inf, "-Infinity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(GoldNumTool::NumUnit(c.num), c.label);
    }
}

TEST(GoldNumTool, EveryUnitBoundary) {
    for (int i = 0; i < GoldNumTool::kUnitCount; ++i) {
        const std::string unit = GoldNumTool::UnitName(static_cast<GoldNumTool::GoldUnit>(i));
        SCOPED_TRACE(unit);
        const double scale = std::pow(10.0, 3 * (i + 1));
        EXPECT_EQ(GoldNumTool::NumUnit(scale), "1.00" + unit);
        // Just below the boundary: still the unit below, shown as 1000.00 of it.
        const std::string below = i == 0 ? "1000" : "1000.00" + GoldNumTool::UnitName(static_cast<GoldNumTool::GoldUnit>(i - 1));
        EXPECT_EQ(GoldNumTool::NumUnit(std::nextafter(scale, 0.0)), below);
    }
    EXPECT_EQ(GoldNumTool::UnitName(GoldNumTool::GoldUnit::AA), "AA");
    EXPECT_EQ(GoldNumTool::UnitName(GoldNumTool::GoldUnit::ZZ), "ZZ");
}

}  // namespace
