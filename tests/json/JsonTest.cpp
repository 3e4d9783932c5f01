// Bounded JSON parsing and the stack-safe helpers: hostile documents are refused with a reason,
// values of any depth are copied and dropped without recursion. Objects keep their members in order
// and find them by index.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <string_view>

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

// The object type against nlohmann's own ordered object as the reference: the same operations give the
// same members in the same order, below the size where the index starts, at it and well beyond it.
TEST(JsonObject, BehavesExactlyAsAnOrderedObjectAtEverySize) {
    using Reference = nlohmann::ordered_json;
    for (const int size : {0, 1, 15, 16, 17, 40, 1000}) {
        SCOPED_TRACE(size);
        Json ours = Json::object();
        Reference reference = Reference::object();
        for (int i = 0; i < size; ++i) {
            ours["k" + std::to_string(i)] = i;
            reference["k" + std::to_string(i)] = i;
        }
        std::mt19937 random(static_cast<unsigned>(size));
        for (int step = 0; step < 3 * size + 60; ++step) {
            const std::string key = "k" + std::to_string(random() % static_cast<unsigned>(size + 8));
            switch (random() % 6) {
                case 0:  // add, or replace in place
                    ours[key] = step;
                    reference[key] = step;
                    break;
                case 1:
                    ASSERT_EQ(ours.erase(key), reference.erase(key)) << key;
                    break;
                case 2:
                    ASSERT_EQ(ours.emplace(key, step).second, reference.emplace(key, step).second) << key;
                    break;
                case 3: {  // erase through an iterator
                    const auto found = ours.find(key);
                    ASSERT_EQ(found == ours.end(), !reference.contains(key)) << key;
                    if (found != ours.end()) {
                        ours.erase(found);
                        reference.erase(reference.find(key));
                    }
                    break;
                }
                default: {
                    ASSERT_EQ(ours.contains(key), reference.contains(key)) << key;
                    ASSERT_EQ(ours.count(std::string_view(key)), reference.count(key)) << key;
                    ASSERT_EQ(ours.value(key, -1), reference.value(key, -1)) << key;
                }
            }
        }
        ASSERT_EQ(ours.dump(), reference.dump());
        // Every remaining member is found where it is, by each kind of key.
        for (const auto& [key, value] : reference.items()) {
            ASSERT_EQ(ours.at(key), value) << key;
            ASSERT_EQ(ours[std::string_view(key)], value) << key;
            ASSERT_EQ(ours.find(key.c_str()).key(), key);
        }
        // Copies are independent, and equal while unchanged.
        Json copy = ours;
        EXPECT_EQ(copy, ours);
        copy["added after the copy"] = true;
        EXPECT_FALSE(ours.contains("added after the copy"));
        EXPECT_TRUE(copy.contains("added after the copy"));
        EXPECT_EQ(copy.size(), ours.size() + 1);
    }
}

TEST(JsonObject, ParsedObjectsKeepTheFirstPlaceAndTheLastValueOfARepeatedKey) {
    std::string many = "{";
    for (int i = 0; i < 40; ++i) many += "\"m" + std::to_string(i % 25) + "\":" + std::to_string(i) + ",";
    many.back() = '}';
    for (const std::string& text : {std::string(R"({"b":1,"a":2,"b":3})"), many, std::string(R"({"x":{"b":1},"x":{"a":2}})")}) {
        SCOPED_TRACE(text.substr(0, 40));
        auto ours = platform::TryParseJson(text);
        ASSERT_TRUE(ours);
        EXPECT_EQ(ours->dump(), nlohmann::ordered_json::parse(text).dump());
    }
}

TEST(JsonObject, ConversionsMergesAndComparisonsWorkAsBefore) {
    Json object = Json::parse(R"({"z":1,"y":2})");
    object.update(Json::parse(R"({"y":20,"x":30})"));
    EXPECT_EQ(object.dump(), R"({"z":1,"y":20,"x":30})");
    const auto asMap = object.get<std::map<std::string, int>>();
    EXPECT_EQ(asMap, (std::map<std::string, int>{{"x", 30}, {"y", 20}, {"z", 1}}));
    const Json fromMap = std::map<std::string, int>{{"b", 2}, {"a", 1}};
    EXPECT_EQ(fromMap.dump(), R"({"a":1,"b":2})");
    // Order is part of an ordered object's identity, as with nlohmann::ordered_json.
    EXPECT_NE(Json::parse(R"({"a":1,"b":2})"), Json::parse(R"({"b":2,"a":1})"));
    EXPECT_LT(Json::parse(R"({"a":1})"), Json::parse(R"({"a":2})"));
    EXPECT_THROW((void)Json::object().at("missing"), Json::out_of_range);
}

// A record-sized object: 100,000 members parsed (with the member limit raised) and every one found.
TEST(JsonObject, AHundredThousandMembersAreEachFound) {
    constexpr int kMembers = 100000;
    std::string text = "{";
    for (int i = 0; i < kMembers; ++i) text += "\"file" + std::to_string(i) + ".ab\":" + std::to_string(i) + ",";
    text.back() = '}';
    JsonLimits limits;
    limits.maxObjectMembers = kMembers;
    auto parsed = platform::TryParseJson(text, limits);
    ASSERT_TRUE(parsed) << parsed.error().message;
    ASSERT_EQ(parsed->size(), static_cast<std::size_t>(kMembers));
    for (int i = 0; i < kMembers; ++i) {
        const auto found = parsed->find("file" + std::to_string(i) + ".ab");
        ASSERT_NE(found, parsed->end()) << i;
        ASSERT_EQ(*found, i);
    }
    EXPECT_EQ(parsed->begin().key(), "file0.ab");
    limits.maxObjectMembers = kMembers - 1;
    EXPECT_FALSE(platform::TryParseJson(text, limits));
}
