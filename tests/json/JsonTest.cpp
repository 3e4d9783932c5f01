// Bounded JSON parsing and the stack-safe helpers: hostile documents are refused with a reason,
// values of any depth are copied and dropped without recursion.
#include <gtest/gtest.h>

#include <string>

#include "platform/json/Json.h"

using platform::Json;
using platform::JsonLimits;

namespace {

std::string Nested(int depth, const char* open = "[", const char* close = "]") {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += "1";
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

// A value `depth` arrays deep, built directly (no parse, no recursion).
Json DeepValue(int depth) {
    Json root = Json::array();
    Json* at = &root;
    for (int i = 1; i < depth; ++i) {
        at->push_back(Json::array());
        at = &at->back();
    }
    at->push_back(1);
    return root;
}

}  // namespace

TEST(Json, ParsesWithinLimitsAndRefusesBeyondThem) {
    struct Case {
        std::string text;
        JsonLimits limits;
        bool parses;
        const char* reason;  // a fragment of the error
    };
    JsonLimits depth3;
    depth3.maxDepth = 3;
    JsonLimits tiny;
    tiny.maxBytes = 8;
    JsonLimits twoMembers;
    twoMembers.maxObjectMembers = 2;
    const Case cases[] = {
        {Nested(3), depth3, true, ""},
        {Nested(4), depth3, false, "deeper than 3"},
        {Nested(2, "{\"a\":", "}"), depth3, true, ""},
        {R"({"a":[{"b":[1]}]})", depth3, false, "deeper than 3"},
        {Nested(100000), JsonLimits{}, false, "deeper than 64"},  // an upgrade answer that once crashed the shell
        {Nested(100000, "{\"k\":", "}"), JsonLimits{}, false, "deeper than 64"},
        {"[1,2,3]", tiny, true, ""},
        {"[1,2,3,4,5]", tiny, false, "exceeds the limit of 8"},
        {R"({"a":1,"b":2})", twoMembers, true, ""},
        {R"({"a":1,"b":2,"c":3})", twoMembers, false, "more than 2 members"},
        {R"([{"a":1,"b":2},{"a":1,"b":2}])", twoMembers, true, ""},  // the count is per object
        {R"({"a":)", JsonLimits{}, false, "parse error"},
        {"", JsonLimits{}, false, "parse error"},
        {"[1] x", JsonLimits{}, false, "parse error"},
        {"\"\xff\"", JsonLimits{}, false, "parse error"},  // invalid UTF-8
        {"7", JsonLimits{}, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        auto parsed = platform::TryParseJson(c.text, c.limits);
        ASSERT_EQ(parsed.has_value(), c.parses) << (parsed ? "" : parsed.error().message);
        if (!c.parses) {
            EXPECT_NE(parsed.error().message.find(c.reason), std::string::npos) << parsed.error().message;
        }
    }
}

TEST(Json, DefaultParseKeepsOrderAndReportsItsReason) {
    auto parsed = platform::TryParseJson(R"({"z":1,"a":[true,null,"\u4e2d"]})");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(platform::ToJsonText(*parsed), R"({"z":1,"a":[true,null,"中"]})");
    auto deep = platform::TryParseJson(Nested(65));
    ASSERT_FALSE(deep);
    EXPECT_NE(deep.error().message.find("deeper than 64"), std::string::npos);
}

TEST(Json, DeepValuesAreCopiedMeasuredAndDroppedWithoutRecursion) {
    const Json deep = DeepValue(200000);
    EXPECT_EQ(platform::JsonDepth(deep), 200000);
    Json copy = platform::CopyJson(deep);
    EXPECT_EQ(platform::JsonDepth(copy), 200000);
    const Json* leaf = &copy;
    while (leaf->is_array()) leaf = &leaf->back();
    EXPECT_EQ(*leaf, 1);
    // Both go out of scope here: nlohmann destroys nested values with its own stack.
}

TEST(Json, CopyIsExactForMixedValues) {
    const Json value =
        Json::parse(R"({"b":{"x":[1,2.5,"s",{"k":null}],"y":{}},"a":[],"c":false,"d":-7,"e":18446744073709551615})");
    const Json copy = platform::CopyJson(value);
    EXPECT_EQ(copy, value);
    EXPECT_EQ(platform::ToJsonText(copy), platform::ToJsonText(value));  // key order kept
    EXPECT_EQ(platform::JsonDepth(value), 4);
    EXPECT_EQ(platform::JsonDepth(Json(3)), 0);
    EXPECT_EQ(platform::JsonDepth(Json::array()), 1);
}
