#pragma once
// Large amounts as short labels with a unit suffix: 1500 becomes "1.50K". Below 1000 the amount is
// shown whole; from 1000 on it is divided by the scale of the largest unit it reaches (K = 10^3, M, B,
// T, then AA to ZZ = 10^90, each 1000 times the one before) and shown with two decimals. The value is
// not re-scaled after rounding (999999 shows "1000.00K") and the last unit is not limited (10^93 shows
// "1000.00ZZ").
//
// Rounding: the exact value of the double is rounded to the nearest shown digit; an exact tie goes
// away from zero (0.5 gives "1", -2.5 gives "-3", 1.125K-style ties round up). Zero never shows a
// minus sign. NaN and infinities show as "NaN", "Infinity" and "-Infinity".
#include <array>
#include <string>

namespace Redizad {

class GoldNumTool final {
public:
    enum class GoldUnit {
        K, M, B, T,
        AA, BB, CC, DD, EE, FF, GG, HH, II, JJ, KK, LL, MM, NN, OO, PP, QQ, RR, SS, TT, UU, VV, WW, XX, YY, ZZ,
    };
    static constexpr int kUnitCount = 30;

    static std::string NumUnit(double num);
    static std::string UnitName(GoldUnit unit);
};

}  // namespace Redizad
