// What the binding registry records of each kind of registration, as the module's API reference,
// annotations and static-check configuration are generated from it.
#include "InterpreterTestUtil.h"

#include <functional>
#include <map>

using namespace interp_test;

namespace {

struct Gadget {
    int size = 0;
    bool operator==(const Gadget&) const = default;
};
struct Unbound {};

using platform::interp::SurfaceEntry;

// Indexes copies of the entries by kind number and path, so two kinds under one path stay apart.
// Of two entries with the same kind and path, the later would replace the earlier.
std::map<std::string, SurfaceEntry> ByPath(const Domain& domain) {
    std::map<std::string, SurfaceEntry> out;
    for (const auto& e : domain.Registry().Entries()) out[std::to_string(static_cast<int>(e.kind)) + " " + e.Path()] = e;
    return out;
}

// Must build the same text as ByPath, the kind number, a space and the path, or every lookup
// misses.
std::string Key(SurfaceEntry::Kind kind, const std::string& path) {
    return std::to_string(static_cast<int>(kind)) + " " + path;
}

}  // namespace

TEST(BindingRegistry, RecordsEachRegistrationWithItsTypesAsTheLanguageServerWritesThem) {
    Domain domain;
    // Set before the registrations, since each expected entry is checked for this area.
    domain.SetRegistrationArea("Gadgets");
    ASSERT_TRUE(domain.RegisterFunction("Shop.Buy", [](int, std::optional<std::string>, std::vector<double>) { return true; }));
    // Gadget is not bound yet at this point, but the parameter is expected as Shop.Gadget, so the
    // type's name cannot be fixed for good when the function is registered.
    ASSERT_TRUE(domain.RegisterFunction("Shop.Listen", [](std::function<void(float, Gadget)>) {}));
    ASSERT_TRUE(domain.RegisterFunction("Shop.Odd", [](Unbound) { return Value(); }));
    // Each link covers a different form: an optional result is written with "?", a member pointer
    // gives a property that can be read and written, and a getter alone gives one that cannot be
    // written.
    auto binder = domain.BindType<Gadget>("Shop.Gadget")
                      .Function("New", [](int size) -> std::optional<Gadget> { return Gadget{size}; })
                      .Method("Grow", [](Gadget& g, int by) { return g.size += by; })
                      .Property("size", &Gadget::size)
                      .Property("label", [](const Gadget&) { return std::string("g"); })
                      .Property("onChange", [](const Gadget&) { return Value(); }, [](Gadget&, std::function<void()>) {})
                      .StaticProperty("count", [] { return 3; });
    ASSERT_TRUE(binder.status());
    const auto entries = ByPath(domain);
    using K = SurfaceEntry::Kind;
    // An empty result stands both for a function that returns nothing and for the type entry
    // itself.
    struct Expected {
        K kind;
        const char* path;
        std::vector<std::string> parameters;
        const char* result;
        bool writable;
    };
    const Expected kExpected[] = {
        {K::Function, "Shop.Buy", {"integer", "string?", "number[]"}, "boolean", false},
        {K::Function, "Shop.Listen", {"fun(arg1: number, arg2: Shop.Gadget)"}, "", false},
        {K::Function, "Shop.Odd", {"userdata"}, "any", false},  // a type never bound in this domain
        {K::Type, "Shop.Gadget", {}, "", false},
        {K::StaticFunction, "Shop.Gadget.New", {"integer"}, "Shop.Gadget?", false},
        {K::Method, "Shop.Gadget.Grow", {"integer"}, "integer", false},
        {K::Property, "Shop.Gadget.size", {}, "integer", true},
        {K::Property, "Shop.Gadget.label", {}, "string", false},
        {K::Property, "Shop.Gadget.onChange", {}, "fun()", true},  // write-only: the setter's type
        {K::StaticProperty, "Shop.Gadget.count", {}, "integer", false},
    };
    // Each row must be found, but entries beyond the table go unnoticed, so a new kind of
    // registration needs its own row.
    for (const auto& x : kExpected) {
        SCOPED_TRACE(x.path);
        auto it = entries.find(Key(x.kind, x.path));
        ASSERT_NE(it, entries.end());
        EXPECT_EQ(it->second.parameters, x.parameters);
        EXPECT_EQ(it->second.result, x.result);
        EXPECT_EQ(it->second.writable, x.writable);
        EXPECT_EQ(it->second.area, "Gadgets");
    }
}

TEST(BindingRegistry, TablesMadeInLuaTheSandboxAndTheValueTypesAreListed) {
    Domain domain;
    LoadSource(domain, "Helpers.lua",
               "Helpers = { limit = 3 }\nfunction Helpers.Start(component, f, ...) end\n");
    // Puts the table made in Lua under a second name. The lookups below use that name, so
    // Helpers.Start has to appear as Tools.Start.
    ASSERT_TRUE(domain.SetValue("Tools", domain.GetValue("Helpers")));
    ASSERT_TRUE(domain.RegisterValueTypes());
    const auto entries = ByPath(domain);
    using K = SurfaceEntry::Kind;

    auto start = entries.find(Key(K::Function, "Tools.Start"));
    ASSERT_NE(start, entries.end());
    // The variable part has no name, so there are two names against three parameters. Lua declares
    // no types, hence "any" for the named ones.
    EXPECT_EQ(start->second.parameterNames, (std::vector<std::string>{"component", "f"}));
    EXPECT_EQ(start->second.parameters, (std::vector<std::string>{"any", "any", "..."}));
    auto limit = entries.find(Key(K::Value, "Tools.limit"));
    ASSERT_NE(limit, entries.end());
    // The Lua value is the integer 3, yet a plain value is listed as "number", unlike the
    // "integer" of a bound native int.
    EXPECT_EQ(limit->second.result, "number");

    for (const char* path : {"print", "string.format", "table.concat", "os.time"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(entries.count(Key(K::Library, path)));
    }
    for (const char* path : {"io", "dofile", "os.execute", "package"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(entries.count(Key(K::Library, path))) << "not in the sandbox";
    }
    EXPECT_TRUE(entries.count(Key(K::Property, "Vector3.x")));
    // A missing key makes at() throw, which googletest reports as a failure of this test.
    EXPECT_EQ(entries.at(Key(K::StaticProperty, "Color.white")).result, "Color");
    EXPECT_TRUE(entries.count(Key(K::StaticFunction, "Quaternion.Euler")));
}
