// Text cuts never split a character, whatever the mix of one- to four-byte sequences or stray bytes.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/Utf8.h"

TEST(Utf8, PrefixesEndOnCharacterBoundaries) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string byChars;
        std::string byBytes;
    };
    const Case cases[] = {
        {"abc", 2, "ab", "ab"},
        {"abc", 10, "abc", "abc"},
        {"", 3, "", ""},
        {"中文字", 2, "中文", ""},  // three bytes each: two bytes hold no whole character
        {"中文字", 4, "中文字", "中"},
        {"a中b", 2, "a中", "a"},
        {"é😀x", 2, "é😀", "é"},  // two- and four-byte sequences
        {"é😀x", 6, "é😀x", "é😀"},
        {"\377\376ab", 3, "\377\376a", "\377\376a"},  // stray bytes count one each
        {"\344\270a", 2, "\344\270", "\344\270"},     // a truncated sequence is not swallowed whole
        {"ab\xe4\xb8", 3, "ab\xe4", "ab\xe4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " / " + std::to_string(c.limit));
        EXPECT_EQ(platform::Utf8PrefixChars(c.text, c.limit), c.byChars);
        EXPECT_EQ(platform::Utf8PrefixBytes(c.text, c.limit), c.byBytes);
    }
}
