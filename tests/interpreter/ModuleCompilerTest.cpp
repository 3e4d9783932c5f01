/*
 * Checks the compiler alone, without running any Lua: the bytes it produces are compared, searched
 * for text, and its errors are read.
 */
#include "platform/interpreter/ModuleCompiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

using platform::interp::CompileModule;
using platform::interp::ModuleSource;

namespace {

// Looks for the text as consecutive raw bytes, so the bytes need not be valid text.
bool Contains(const std::vector<std::uint8_t>& bytes, std::string_view text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// The long local name is there to be searched for; as a local, it is needed only for debugging.
const std::vector<ModuleSource> kModule = {
    {"Hotfix/A.lua", "Hotfix = Hotfix or {}\nHotfix.A = {}\nfunction Hotfix.A.Run(x)\n"
                     "  local distinctLocalName = x + 1\n  return distinctLocalName\nend\n"},
    {"Hotfix/B.lua", "Hotfix.B = { value = 'b' }\n"},
};

}  // namespace

TEST(ModuleCompiler, SameSourcesGiveSameBytes) {
    auto first = CompileModule(kModule);
    auto second = CompileModule(kModule);
    ASSERT_TRUE(first) << first.error().message;
    ASSERT_TRUE(second);
    EXPECT_EQ(first->image, second->image);
    EXPECT_EQ(first->symbols, second->symbols);

    auto changed = kModule;
    // One letter changes and the length stays the same, so the images differ by content and not by
    // size.
    changed[1].text = "Hotfix.B = { value = 'c' }\n";
    auto third = CompileModule(changed);
    ASSERT_TRUE(third);
    EXPECT_NE(first->image, third->image);
}

// The symbols must contain the name, which also proves that the search would have found it in the
// image.
TEST(ModuleCompiler, ImageCarriesNoDebugInformationAndSymbolsDo) {
    auto m = CompileModule(kModule);
    ASSERT_TRUE(m);
    EXPECT_FALSE(Contains(m->image, "distinctLocalName"));
    EXPECT_TRUE(Contains(m->symbols, "distinctLocalName"));
}

TEST(ModuleCompiler, RefusesBadInput) {
    // The expected part is a fragment of the message, so wording around it may change.
    struct Case {
        const char* what;
        std::vector<ModuleSource> sources;
        const char* messagePart;
    };
    const Case cases[] = {
        {"syntax error names file and line", {{"Hotfix/Bad.lua", "local a = 1\nfunction (\n"}}, "Hotfix/Bad.lua:2:"},
        {"no sources", {}, "no sources"},
        {"repeated name", {{"A.lua", "x = 1"}, {"A.lua", "y = 2"}}, "repeated source name A.lua"},
        {"unnamed source", {{"", "x = 1"}}, "no name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = CompileModule(c.sources);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().message.find(c.messagePart), std::string::npos) << r.error().message;
    }
}
