// The compact lists of the update pipeline: texts in order with duplicates and empty ones, copies that
// share their buffer until one changes, and a set that keeps first-insertion order through growth.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/update/HotfixFile.h"
#include "shell/update/NameList.h"

namespace {

using Redizad::NameList;
using Redizad::NameSet;

TEST(NameList, KeepsTextsInOrderWithDuplicatesAndEmptyOnes) {
    NameList list{"a", "", "bc", "a"};
    list.push_back("");
    EXPECT_EQ(list.size(), 5u);
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"a", "", "bc", "a", ""}));
    EXPECT_EQ(list.back(), "");
    EXPECT_TRUE(NameList{}.empty());
    EXPECT_EQ(NameList{}, NameList{});
}

TEST(NameList, ACopyChangesAloneAndTheOriginalStays) {
    NameList original{"x", "y"};
    NameList copy = original;
    EXPECT_EQ(copy, original);
    copy.push_back("z");
    EXPECT_EQ(original.ToVector(), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(copy.ToVector(), (std::vector<std::string>{"x", "y", "z"}));
    original.clear();
    EXPECT_TRUE(original.empty());
    EXPECT_EQ(copy.size(), 3u);
}

TEST(NameSet, KeepsEachNameOnceInFirstInsertionOrderThroughGrowth) {
    NameSet set;
    std::vector<std::string> expected;
    for (int i = 0; i < 5000; ++i) {
        const std::string name = "bundle_" + std::to_string((i * 7919) % 5000) + ".ab";
        EXPECT_TRUE(set.insert(name));
        EXPECT_FALSE(set.insert(name));
        expected.push_back(name);
    }
    EXPECT_EQ(set.size(), expected.size());
    EXPECT_EQ(set.Names().ToVector(), expected);
    for (std::size_t i = 0; i < expected.size(); i += 499) {
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(set.IndexOf(expected[i]), i);
        EXPECT_EQ(set.count(expected[i]), 1u);
    }
    EXPECT_EQ(set.count("bundle_5000.ab"), 0u);
    EXPECT_EQ(set.IndexOf("missing"), set.size());
    EXPECT_TRUE(set.insert(""));
    EXPECT_TRUE(set.contains(""));
    set.clear();
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(set.contains("bundle_0.ab"));
}

TEST(HotfixFileList, GivesTheEntryOfEachLine) {
    Redizad::HotfixFileList list(Redizad::SplitListLines("a|D1|0.5|ab\r\nbroken\nb|D2|1|apk\n"));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].ToFileName(), "a.ab");
    EXPECT_EQ(list[0].sizeMb, 0.5f);
    EXPECT_TRUE(list[1].name.empty());
    EXPECT_EQ(list[2].ToFileName(), "b_D2.apk");
}

}  // namespace
