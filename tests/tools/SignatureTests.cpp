// The server's reading of signed queries: key order and the "&" escaping rules.
#include "Signature.h"

#include "platform/crypto/Sha1.h"

#include <gtest/gtest.h>

using namespace Redizad::DevServer;

TEST(Signature, KeysSortInEnglishCultureOrder) {
    struct Case { const char* less; const char* more; };
    const Case cases[] = {
        {"a", "b"}, {"a", "B"}, {"B", "c"},  // letters alphabetically, whatever their case
        {"a", "A"},                          // lower case before upper case of the same letter
        {"_x", "0"}, {"0", "a"},             // "_" before digits before letters
        {"user_id", "userid"},               // "_" before letters at the first difference
        {"udid", "version"}, {"bundle_id", "timestamp"},
        {"ab", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.less) + " < " + c.more);
        EXPECT_TRUE(SigningKeyLess(c.less, c.more));
        EXPECT_FALSE(SigningKeyLess(c.more, c.less));
    }
}

TEST(Signature, SignsValuesAsTheClientHadThem) {
    auto sha = [](const std::string& s) { return platform::ToHex(platform::Sha1(s), platform::HexCase::Lower); };
    // Pairs as they arrive in the query, in any order; "%26" stands for "&" except in picture values.
    EXPECT_EQ(ExpectedSignature(SplitQuery("version=1&signature=zz&bundle_id=b%26c&timestamp=5"), "K"),
              sha("bundle_id=b&c&timestamp=5&version=1K"));
    EXPECT_EQ(ExpectedSignature(SplitQuery("picture_url=a%26b&timestamp=5"), "K"),
              sha("picture_url=a%26b&timestamp=5K"));
    EXPECT_EQ(ExpectedSignature(SplitQuery("timestamp=7"), "K"), sha("timestamp=7K"));
    EXPECT_EQ(QueryValue("path=%2Fhotupdate%2Fablist.txt&mode=close", "path"), "/hotupdate/ablist.txt");
    EXPECT_EQ(QueryValue("a=1", "b"), "");
}
