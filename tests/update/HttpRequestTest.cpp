/*
 * Pins down the exact bytes that the request signing produces. A request starts with a timestamp,
 * parameters are added in any order, and generating the query or the form sorts them, appends the
 * key and stores both the signed text and its SHA-1 digest. The tests fix the timestamp and the
 * key, so these results can be compared with constants. The last test covers the one-line texts
 * for failed requests and responses.
 */
#include "shell/update/HttpRequest.h"
#include "shell/update/HTTPHelper.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/engine/Log.h"

using Redizad::NetWork::HTTPHelper;
using Redizad::NetWork::HttpRequest;

namespace {

// Supplies the signing key from a member, so a test can change key at any point before it signs.
class SignedRequest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Log::SetConsole(false);
        HttpRequest::signingKeySource = [this] { return key; };
    }
    void TearDown() override {
        // The source captures this and is static, so it has to be cleared before the fixture is
        // destroyed.
        HttpRequest::signingKeySource = nullptr;
        platform::Log::SetConsole(true);
    }
    // A request whose timestamp is fixed, so digests can be compared with known values.
    static HttpRequest At(std::int32_t seconds) {
        HttpRequest request;
        // The timestamp is the first parameter of every new request. It is overwritten in place,
        // because adding another would leave two of them in the signed text.
        request.Params[0].second = seconds;
        return request;
    }
    std::string key = "k3y";
};

TEST_F(SignedRequest, EmptyRequestIsSignedOverItsTimestamp) {
    HttpRequest fresh;
    ASSERT_EQ(fresh.Params.size(), 1u);
    EXPECT_EQ(fresh.Params[0].first, "timestamp");
    EXPECT_GT(std::get<std::int32_t>(fresh.Params[0].second), 1600000000);

    HttpRequest request = At(1700000000);
    EXPECT_EQ(request.GenGetParams(), "signature=af617b724f21ccfdfc3a173f8ee47e809e056593&timestamp=1700000000");
    // The key follows the last value without a separator. signature holds this text, while
    // signatured holds its digest.
    EXPECT_EQ(request.signature, "timestamp=1700000000k3y");
}

// Parameters are sorted by key before signing, so the order of the AddParam() calls must change
// neither the digest nor the query. The digest itself leads the query, outside the sorted part.
TEST_F(SignedRequest, UpgradeCheckQueryIsTheSameWhateverTheOrderOfAdding) {
    HttpRequest alphabetical = At(1700000000);
    alphabetical.AddParam("bundle_id", "com.a");
    alphabetical.AddParam("udid", "u1");
    alphabetical.AddParam("version", 7);
    HttpRequest reversed = At(1700000000);
    reversed.AddParam("version", 7);
    reversed.AddParam("udid", "u1");
    reversed.AddParam("bundle_id", "com.a");

    const std::string expected =
        "signature=9c1bc7a888b3ee38afc55ea1adac2fa776b9b3ad&bundle_id=com.a&timestamp=1700000000&udid=u1&version=7";
    EXPECT_EQ(alphabetical.GenGetParams(), expected);
    EXPECT_EQ(reversed.GenGetParams(), expected);
    EXPECT_EQ(reversed.signatured, alphabetical.signatured);
}

// The query always escapes the ampersand, but the signed text does so only for picture and only in
// a GET request. There "p&q" is signed as "p%26q" while "x&y" stays as it is, so the two kinds
// have different digests.
TEST_F(SignedRequest, AmpersandIsEscapedInTheQueryAndInPictureValuesOfGetRequests) {
    key = "K";
    struct Case {
        bool isGet;
        const char* signature;
        const char* digest;
    };
    const Case cases[] = {
        {false, "a=x&y&picture=p&q&timestamp=1700000000K", "040576fa44a81d866135a4a3895d2831db60b05f"},
        {true, "a=x&y&picture=p%26q&timestamp=1700000000K", "460bc002d52b351d3c5d10c111f4c3bd1ba4fa03"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.isGet ? "GET" : "POST");
        HttpRequest request = At(1700000000);
        request.isGet = c.isGet;
        request.AddParam("picture", "p&q");
        request.AddParam("a", "x&y");
        const std::string query = request.GenGetParams();
        EXPECT_EQ(request.signature, c.signature);
        EXPECT_EQ(request.signatured, c.digest);
        EXPECT_EQ(query, std::string("signature=") + c.digest + "&a=x%26y&picture=p%26q&timestamp=1700000000");
    }
}

// Underscore comes before digits and digits before letters. Case matters only when the letters are
// otherwise equal: "a" sorts before "A", yet "Zeta" sorts before "zetb" because a comes before b.
TEST_F(SignedRequest, KeysSortTheEnglishWay) {
    struct Pair { const char* before; const char* after; };
    const Pair pairs[] = {
        {"_x", "0"}, {"_", "a"}, {"9", "a"}, {"a", "A"}, {"A", "b"}, {"abc", "abd"}, {"ab", "abc"},
        {"a_b", "ab"}, {"bundle_id", "timestamp"}, {"udid", "version"}, {"Zeta", "zetb"},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(std::string(p.before) + " < " + p.after);
        EXPECT_LT(HttpRequest::CompareKeys(p.before, p.after), 0);
        // The reversed call must give the opposite sign, which a sort relies on.
        EXPECT_GT(HttpRequest::CompareKeys(p.after, p.before), 0);
    }
    EXPECT_EQ(HttpRequest::CompareKeys("same", "same"), 0);
}

TEST_F(SignedRequest, DigestIsAlwaysFortyLowerCaseHexDigitsAndHashIsUpperCase) {
    const std::regex lowerHex("[0-9a-f]{40}");
    // Covers empty, very short, multi-byte and long values; the digest keeps its 40 digits for
    // each.
    for (const std::string& value : std::vector<std::string>{"", "x", "日本語", std::string(5000, 'z')}) {
        HttpRequest request;
        request.AddParam("v", value);
        request.GenSignature();
        EXPECT_TRUE(std::regex_match(request.signatured, lowerHex)) << request.signatured;
    }
    EXPECT_EQ(HttpRequest::Hash("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

TEST_F(SignedRequest, FormKeepsTheOrderOfAddingAndSkipsValuesThatAreNotTextsOrIntegers) {
    platform::LogCapture log;
    HttpRequest request = At(1700000000);
    request.AddParam("zed", std::int64_t{42});
    request.AddParam("ratio", 0.5);
    request.AddParam("name", "n");
    request.AddParam("big", std::uint32_t{7});
    const auto form = request.GenWWWForm();

    // Five parameters, less the skipped ratio, plus the signature added at the end make five.
    ASSERT_EQ(form.fields.size(), 5u);
    EXPECT_EQ(form.fields[0].key, "timestamp");
    EXPECT_EQ(form.fields[1].key, "zed");
    // Added as a 64-bit integer, the value is stored in the form as a 32-bit one.
    EXPECT_EQ(std::get<std::int32_t>(form.fields[1].value), 42);
    EXPECT_EQ(form.fields[2].key, "name");
    EXPECT_EQ(form.fields[3].key, "big");
    EXPECT_EQ(form.fields[4].key, "signature");
    EXPECT_EQ(std::get<std::string>(form.fields[4].value), request.signatured);
    EXPECT_TRUE(log.Contains("Wrong WWWForm Field key=ratio"));
    // The skipped value is still signed.
    EXPECT_EQ(request.signature, "big=7&name=n&ratio=0.5&timestamp=1700000000&zed=42k3y");
}

// The signed text ends in the key, so logging it whole would give the key away. Query and form are
// both generated, because each of them signs.
TEST_F(SignedRequest, SigningKeyNeverReachesTheLog) {
    key = "very-secret-signing-key";
    platform::LogCapture log;
    HttpRequest request;
    request.api = "upgrade_check";
    request.AddParam("udid", "u");
    (void)request.GenGetParams();
    (void)request.GenWWWForm();
    EXPECT_TRUE(log.Contains("upgrade_check"));
    EXPECT_TRUE(log.Contains(request.signatured));
    EXPECT_FALSE(log.Contains("very-secret-signing-key"));
}

TEST(HTTPHelperText, FailedRequestsAndResponsesReadAsOneLine) {
    // Without a message the text says "No Exception". A third argument follows the message after a
    // line break.
    EXPECT_EQ(HTTPHelper::ToRequestErrorString("ConnectionError"), "result=ConnectionError, error=No Exception");
    EXPECT_EQ(HTTPHelper::ToRequestErrorString("ConnectionError", "refused", "at X"),
              "result=ConnectionError, error=refused\nat X");
    EXPECT_EQ(HTTPHelper::ToHTTPResponseErrorString(503, "Service Unavailable", "busy"),
              "Request Successfully, but server error. Status Code: 503-Service Unavailable, Text: busy");
    EXPECT_EQ(HTTPHelper::ReasonPhrase(404), "Not Found");
}

}  // namespace
