/*
 * Checks string parsing, random draws, file names, file hashing and path building against fixed
 * tables of input and expected result. In most of the tables, SCOPED_TRACE names the failing row.
 * Throwing parsers are paired with Try forms that report bad text through an empty result, so both
 * paths are exercised. Plain TEST bodies need no engine, while the UtilsWithEngine ones take
 * folders and scene objects from their fixture. The number-parsing test swaps process-wide locale
 * state and must put it back for whatever runs next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <locale>
#include <set>

#include "shell/boot/CultureConverter.h"
#include "shell/boot/SafeFileName.h"
#include "shell/boot/Utils.h"
#include "tests/boot/BootTestSupport.h"

namespace {

using Redizad::CultureConverter;
using Redizad::Utils;

TEST(Utils, StringVersionToIntVersion) {
    struct Case { const char* text; std::int32_t number; };
    // Each piece multiplies the running total by 1000 and adds itself, so 1.7.0 gives
    // ((1*1000)+7)*1000+0 = 1007000. Empty pieces are skipped instead of counted as zero: "1..2"
    // gives 1002, not 1000002.
    const Case cases[] = {
        {"1.7.0", 1007000}, {"2.10", 2010}, {"1..2", 1002}, {"1.0.0", Utils::DefVersionString},
        {"7", 7},           {"", 0},        {".3.", 3},     {"0.999.999", 999999},
        // 32-bit arithmetic: a four-piece version wraps instead of failing.
        {"3.0.0.0", static_cast<std::int32_t>(3000000000u)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Utils::StringVersionToIntVersion(c.text), c.number);
    }
    EXPECT_THROW(Utils::StringVersionToIntVersion("1.x.0"), std::invalid_argument);
    EXPECT_FALSE(Utils::TryStringVersionToIntVersion("1.2b"));
}

TEST(Utils, GetRandomListIdxsDrawsDistinctIndices) {
    struct Case { int list; int get; std::size_t expected; };
    // A count of zero, a negative count or one above the list size means the whole list, and an
    // empty list gives an empty result whatever is asked.
    const Case cases[] = {{5, 0, 5}, {5, 9, 5}, {5, -1, 5}, {5, 2, 2}, {5, 5, 5}, {1, 1, 1}, {0, 3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.list << "," << c.get);
        for (int round = 0; round < 20; ++round) {
            auto idx = Utils::GetRandomListIdxs(c.list, c.get);
            ASSERT_EQ(idx.size(), c.expected);
            // The set collapses repeats, so equal sizes prove that no index was drawn twice.
            std::set<int> distinct(idx.begin(), idx.end());
            EXPECT_EQ(distinct.size(), idx.size());
            for (int i : idx) EXPECT_TRUE(i >= 0 && i < c.list);
        }
    }
    // Over many draws every position shows up first: the draw is not a fixed order.
    std::set<int> firsts;
    for (int round = 0; round < 200; ++round) firsts.insert(Utils::GetRandomListIdxs(5, 0).front());
    EXPECT_EQ(firsts.size(), 5u);
}

TEST(Utils, CreateRandomIdsUsesTheTable) {
    EXPECT_EQ(Utils::CreateRandomIds(0), "");
    EXPECT_EQ(Utils::CreateRandomIds(-3), "");
    const auto id = Utils::CreateRandomIds(32);
    ASSERT_EQ(id.size(), 32u);
    for (char c : id) EXPECT_NE(Utils::DistinctIdTable.find(c), std::string_view::npos);
    EXPECT_NE(Utils::CreateRandomIds(32), id);
}

TEST(Utils, Base64StringToInt32s) {
    // "AP8Q" holds the sextets 0, 15, 60 and 16, which regroup into the bytes 0, 255 and 16. Each
    // byte becomes one integer and is widened unsigned, so 255 must not turn into -1.
    EXPECT_EQ(Utils::Base64StringToInt32s("AP8Q"), (std::vector<std::int32_t>{0, 255, 16}));
    EXPECT_EQ(Utils::Base64StringToInt32s("/w=="), (std::vector<std::int32_t>{255}));
    EXPECT_EQ(Utils::Base64StringToInt32s("aGk="), (std::vector<std::int32_t>{104, 105}));
    EXPECT_TRUE(Utils::Base64StringToInt32s("").empty());
    // Rejected are a length that is not a multiple of four, padding anywhere but the very end, and
    // characters outside the alphabet.
    for (const char* bad : {"abc", "a=bc", "ab=c", "@@@@", "AA==AA=="}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Utils::Base64StringToInt32s(bad), std::invalid_argument);
    }
}

// A process locale that writes "1,5" for one and a half, the way a German device does.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(CultureConverter, ParsesEnglishWhateverTheProcessLocale) {
    // The locale object takes ownership of the facet, so there is no matching delete.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    // Where a real comma-decimal C locale is installed, switch that on too.
    std::string previousC = std::setlocale(LC_ALL, nullptr);
    // The first installed name wins. If none is installed, the C locale stays as it was and only
    // the C++ one uses commas.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
        if (std::setlocale(LC_ALL, name)) break;
    }
    struct Case { const char* text; double value; };
    // Commas are dropped as group separators without checking group length, so "1,5" is 15. A
    // parser that followed the locale would read it as 1.5.
    const Case cases[] = {
        {"1.5", 1.5},  {" 1.5 ", 1.5}, {"-2.25", -2.25}, {"+3", 3},   {"1,5", 15},    {"1,234.5", 1234.5},
        {"1e3", 1000}, {"2.5E-1", 0.25}, {".5", 0.5},    {"5.", 5},   {"1.778", 1.778},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FLOAT_EQ(CultureConverter::ToSingle(std::string_view(c.text)), static_cast<float>(c.value));
        EXPECT_DOUBLE_EQ(CultureConverter::ToDouble(std::string_view(c.text)), c.value);
    }
    // A comma may not lead or follow the decimal point, an exponent needs digits, and spaces are
    // trimmed only at the ends.
    for (const char* bad : {"", "abc", "1.5.2", "1,5.2,1", ",5", "1e", "--1", "1 5"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(CultureConverter::TryToSingle(bad));
    }
    // A null pointer converts to zero, unlike the empty string above, which fails.
    EXPECT_EQ(CultureConverter::ToSingle(static_cast<const char*>(nullptr)), 0.0f);
    EXPECT_THROW(CultureConverter::ToSingle(std::string_view("x")), std::invalid_argument);
    // EXPECT failures do not leave the function, so a wrong value above still reaches both
    // restores.
    std::setlocale(LC_ALL, previousC.c_str());
    std::locale::global(previous);
}

TEST(CultureConverter, IntegersAndBooleans) {
    EXPECT_EQ(CultureConverter::TryToInt32(" -12 "), -12);
    EXPECT_EQ(CultureConverter::TryToInt32("+7"), 7);
    EXPECT_FALSE(CultureConverter::TryToInt32("1,000"));
    // One past the largest 32-bit signed value, 2147483647, so it must be refused and not wrapped.
    EXPECT_FALSE(CultureConverter::TryToInt32("2147483648"));
    EXPECT_FALSE(CultureConverter::TryToInt32("+-1"));
    EXPECT_FALSE(CultureConverter::TryToUInt32("-1"));
    EXPECT_EQ(CultureConverter::TryToBoolean("TrUe"), true);
    // Compared with EXPECT_EQ because a parsed false is still a result; EXPECT_FALSE would check
    // that nothing was parsed, as it does for "yes".
    EXPECT_EQ(CultureConverter::TryToBoolean(" false"), false);
    EXPECT_FALSE(CultureConverter::TryToBoolean("yes"));
}

TEST(SafeFileName, OnlyPlainNamesPass) {
    // Two leading dots are fine as long as they are not the whole name, and bytes above 127 must
    // not be mistaken for control characters.
    for (const char* good : {"versionupdater.ab", "hotfix.dll", "a", "..x.ab", "名字.ab"}) {
        SCOPED_TRACE(good);
        EXPECT_TRUE(Redizad::IsSafeFileName(good));
    }
    // Backslashes and drive colons are refused on every platform, not just where they separate
    // paths.
    for (const char* bad : {"", ".", "..", "../x.ab", "a/b.ab", "a\\b.ab", "/etc/passwd", "C:x.ab", "c:\\x.ab",
                            "x\n.ab"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Redizad::IsSafeFileName(bad));
        EXPECT_FALSE(Redizad::SafePathInFolder("/tmp/data", bad));
    }
}

using UtilsWithEngine = boottest::BootTest;

TEST_F(UtilsWithEngine, FileSizeHashRouteAndPaths) {
    const auto file = Home() / "f.bin";
    rztest::WriteFile(file, "abc");
    EXPECT_EQ(Utils::GetFileSize(file.string()), 3);
    // SHA-1 of the three bytes "abc", written as uppercase hex.
    EXPECT_EQ(Utils::GetFileHashString(file.string()), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    EXPECT_THROW(Utils::GetFileSize((Home() / "missing").string()), std::runtime_error);
    EXPECT_THROW(Utils::GetFileHashString((Home() / "missing").string()), std::runtime_error);

    auto* root = engine->CreateObject("Root");
    auto* leaf = engine->CreateObject("Leaf", engine->CreateObject("Mid", root));
    // The route runs from the topmost ancestor down to the object, with the separator only between
    // names.
    EXPECT_EQ(Utils::GetRoute(*leaf, "/"), "Root/Mid/Leaf");
    EXPECT_EQ(Utils::GetRoute(*root, "."), "Root");

    EXPECT_EQ(Utils::GetFileStreamingAssetsPath("abs0.zip"), (Package() / "StreamingAssets").string() + "/abs0.zip");
    // The same folder as above, but returned as a file URL instead of a plain path.
    EXPECT_EQ(Redizad::LocalAppConfig::GetFileStreamingAssetsPath("config.txt"),
              "file://" + (Package() / "StreamingAssets").string() + "/config.txt");
}

TEST_F(UtilsWithEngine, DeviceUidIsAskedAgainWhileTheBridgeAnswersEmpty) {
    // The desktop bridge has no advertising id: nothing is cached, every call asks again.
    EXPECT_EQ(Utils::GetDeviceUID(), "");
    EXPECT_EQ(Utils::GetDeviceUID(), "");
}

}  // namespace
