/*
 * Exercises the layer that joins native C++ code and Lua: registered functions and types,
 * callbacks, value types, object references and coroutines. A typical test registers native pieces
 * in a Domain, loads Lua source that uses them, invokes it and checks the result or the error
 * text. RunLua does the load, lookup and call for short snippets. Several tests also watch
 * PinnedCount, which shows whether Lua functions held by native code are released, and two check
 * that callbacks and coroutines stay harmless once their domain is gone.
 */
#include "InterpreterTestUtil.h"

#include <gmock/gmock.h>

#include <stdexcept>
#include <thread>

using namespace interp_test;
using ::testing::HasSubstr;

namespace {

// A handle-like native type, as the shell binds its objects.
struct Counter {
    int id = 0;
    int value = 0;
    std::string label;
    // Returns the new total, not the amount added, and changes the object in place, so a test can
    // tell whether Lua worked on the object itself.
    int Add(int n) { return value += n; }
    bool operator==(const Counter&) const = default;
};

Result<Value> RunLua(Domain& domain, const std::string& name, const std::string& body) {
    LoadSource(domain, name + ".lua", "function " + name + "()\n" + body + "\nend\n");
    auto m = domain.FindStaticMethod("_G", name, 0);
    EXPECT_TRUE(m);
    if (!m) return Error{"no method", {}};
    return domain.Invoke(*m, {});
}

}  // namespace

TEST(Binding, NativeFunctionsConvertArgumentsAndRefuseWrongOnes) {
    Domain domain;
    std::string seen;
    ASSERT_TRUE(domain.RegisterFunction("Redizad.AppConfig.LogD", [&seen](std::string s) { seen = s; }));
    // The result spells out each converted argument: Mix(3, 1.5, true) gives 3, then 1.5 * 10 =
    // 15, then t, and the omitted optional becomes none.
    ASSERT_TRUE(domain.RegisterFunction("Redizad.Math.Mix",
                                        [](int a, float b, bool c, std::optional<std::string> d) {
                                            return std::to_string(a) + "/" + std::to_string(static_cast<int>(b * 10)) +
                                                   "/" + (c ? "t" : "f") + "/" + d.value_or("none");
                                        }));
    // A C++ exception must not escape through the Lua call; the table below expects its text as an
    // ordinary Lua error.
    ASSERT_TRUE(domain.RegisterFunction("Redizad.Math.Throw", []() -> int { throw std::runtime_error("native broke"); }));

    auto r = RunLua(domain, "A", "Redizad.AppConfig.LogD('hello') return Redizad.Math.Mix(3, 1.5, true)");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(seen, "hello");
    EXPECT_EQ(r->AsText(), "3/15/t/none");

    struct Case {
        const char* call;
        const char* message;
    };
    // A null message marks a call that must succeed. In the others the argument number tells which
    // conversion refused; 9999999999 is above the int maximum of 2147483647, so it is rejected
    // rather than cut down.
    const Case cases[] = {
        {"Redizad.Math.Mix('x', 1, true)", "bad argument #1 to 'Redizad.Math.Mix' (integer expected, got string)"},
        {"Redizad.Math.Mix(1.5, 1, true)", "bad argument #1"},  // not an integral value
        {"Redizad.Math.Mix(1, {}, true)", "bad argument #2 to 'Redizad.Math.Mix' (number expected, got table)"},
        {"Redizad.Math.Mix(1, 2, true, 5)", nullptr},  // numbers are accepted as text
        {"Redizad.Math.Mix(1, 2, true, {})", "bad argument #4"},
        {"Redizad.Math.Mix(9999999999, 2)", "bad argument #1"},  // out of int range
        {"Redizad.Math.Throw()", "native broke"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // Each case gets its own function and file name, Case0, Case1 and so on.
        auto result = RunLua(domain, "Case" + std::to_string(n++), std::string("return ") + c.call);
        if (!c.message) {
            EXPECT_TRUE(result) << result.error().message;
            continue;
        }
        ASSERT_FALSE(result);
        EXPECT_THAT(result.error().message, HasSubstr(c.message));
        EXPECT_THAT(result.error().message, HasSubstr(".lua:2:"));  // raised at the calling line
    }
}

TEST(Binding, NativeTypesHaveMethodsPropertiesAndStaticFields) {
    Domain domain;
    // The static property's getter and setter capture this variable by reference, so an assignment
    // in Lua must show up here.
    std::string region = "US";
    auto binder = domain.BindType<Counter>("Redizad.Counter");
    // The chain mixes member pointers, lambdas taking the object, and functions without one. A
    // property given only a getter is read-only, which the failure table checks for both id and
    // Version.
    binder.Method("Add", &Counter::Add)
        .Method("Twice", [](Counter& c) { return c.value * 2; })
        .Function("Make", [](int id) { return Counter{id, 0, "made"}; })
        .Property("value", &Counter::value)
        .Property("id", [](const Counter& c) { return c.id; })
        .Property("label", [](const Counter& c) { return c.label; }, [](Counter& c, std::string s) { c.label = s; })
        .StaticProperty("CurrentRegionName", [&region] { return region; }, [&region](std::string s) { region = s; })
        .StaticProperty("Version", [] { return 7; })
        .Function("Checked", [](int n) -> Result<int> {
            // A native function can report failure by returning an Error instead of throwing; Lua
            // sees it as a raised error, while a success arrives as the plain number.
            if (n < 0) return Error{"Redizad.Counter.Checked: negative", {}};
            return n * 3;
        });
    // Checked once after the whole chain, before any Lua code depends on the bindings.
    ASSERT_TRUE(binder.status()) << binder.status().error().message;

    auto r = RunLua(domain, "A",
                 "local c = Redizad.Counter.Make(5)\n"
                 "c:Add(2); c:Add(3); c.value = c.value + 1; c.label = c.label .. '!'\n"
                 "Redizad.Counter.CurrentRegionName = 'BR'\n"
                 "Redizad.Counter.Extra = 'kept'\n"
                 "return table.concat({c.id, c.value, c:Twice(), c.label, Redizad.Counter.Version,\n"
                 "  Redizad.Counter.Checked(2), Redizad.Counter.Extra,\n"
                 "  tostring(c == Redizad.Counter.Make(5)), tostring(c.missing)}, ',')");
    ASSERT_TRUE(r) << r.error().message;
    // The value goes 0, 2, 5 through the two Add calls and then 6 by assignment, so Twice gives
    // 12. Checked(2) is 6. Extra was never bound, yet the type's table keeps it, and reading an
    // unknown member of an object gives nil instead of an error.
    EXPECT_EQ(r->AsText(), "5,6,12,made!,7,6,kept,false,nil");
    EXPECT_EQ(region, "BR");

    // Objects cross both ways: a native object passed in comes back as the same native value.
    ASSERT_TRUE(domain.RegisterFunction("Redizad.Echo", [](Counter c) { return c; }));
    LoadSource(domain, "B.lua", "function B(c) c:Add(10) return Redizad.Echo(c) end");
    auto b = domain.FindStaticMethod("_G", "B", 1);
    // Lua adds 10 to the object it was given, so the value 1 comes back as 11 after passing
    // through Echo by value.
    auto back = domain.Call(*b, Counter{9, 1, "x"});
    ASSERT_TRUE(back) << back.error().message;
    auto counter = back->AsNative<Counter>();
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter->id, 9);
    EXPECT_EQ(counter->value, 11);
    // Extraction checks the native type, so asking for a different one gives an empty result.
    EXPECT_FALSE(back->AsNative<int>());

    // The method call with a colon passes the object as argument 1, which is why the bad amount in
    // Add('many') is reported as argument 2.
    const struct {
        const char* code;
        const char* message;
    } failures[] = {
        {"Redizad.Counter.Make(1).id = 3", "cannot set 'id' on Redizad.Counter"},
        {"local c = Redizad.Counter.Make(1); c.Add({}, 1)", "calling 'Redizad.Counter.Add' on bad self"},
        {"Redizad.Counter.Make(1):Add('many')", "bad argument #2"},
        {"Redizad.Counter.Version = 8", "cannot set read-only 'Version'"},
        {"Redizad.Counter.Checked(-1)", "Redizad.Counter.Checked: negative"},
    };
    int n = 0;
    for (const auto& f : failures) {
        SCOPED_TRACE(f.code);
        auto result = RunLua(domain, "F" + std::to_string(n++), f.code);
        ASSERT_FALSE(result);
        EXPECT_THAT(result.error().message, HasSubstr(f.message));
    }
    // Counter is already bound as Redizad.Counter, and a second binding of the same C++ type under
    // another name is refused through the status.
    auto twice = domain.BindType<Counter>("Redizad.Other");
    EXPECT_FALSE(twice.status());
}

TEST(Binding, CallbacksAreCalledFromNativeAndReleaseTheirFunction) {
    // Held by pointer so that the test can destroy the domain while a callback is still stored.
    auto domain = std::make_unique<Domain>();
    std::function<int(std::string, int)> stored;
    std::function<void(bool)> listener;
    std::vector<Error> errors;
    domain->onCallbackError = [&errors](const Error& e) { errors.push_back(e); };
    ASSERT_TRUE(domain->RegisterFunction("Redizad.SetCallback", [&stored](std::function<int(std::string, int)> f) {
        stored = std::move(f);
    }));
    ASSERT_TRUE(domain->RegisterFunction("Redizad.SetListener", [&listener](std::function<void(bool)> f) {
        listener = std::move(f);
    }));
    // Taken after the registrations, so later differences come from the callbacks alone.
    const int baseline = domain->PinnedCount();
    auto r = RunLua(*domain, "A",
                 "local calls = 0\n"
                 "Redizad.SetCallback(function(s, n) calls = calls + 1; return #s * n + calls end)\n"
                 "Redizad.SetListener(function(on) if on then error('listener failed') end end)");
    ASSERT_TRUE(r) << r.error().message;
    const int withCallbacks = domain->PinnedCount();
    EXPECT_EQ(withCallbacks, baseline + 2);

    ASSERT_TRUE(stored);
    // The first call gives 3 * 2 + 1 = 7. The Lua counter then grows by one per call, giving 8
    // next and 0 * 0 + 3 = 3 for the empty string.
    EXPECT_EQ(stored("abc", 2), 7);
    EXPECT_EQ(stored("abc", 2), 8);  // the closure keeps its state
    auto copy = stored;
    stored = nullptr;
    // Copies of the std::function share one pin on the Lua function, and the pin goes away only
    // with the last copy.
    EXPECT_EQ(domain->PinnedCount(), withCallbacks);  // a copy still holds it
    EXPECT_EQ(copy("", 0), 3);
    copy = nullptr;
    EXPECT_EQ(domain->PinnedCount(), withCallbacks - 1);

    // An error inside a callback goes to the listener; the caller gets the default result.
    listener(false);
    EXPECT_TRUE(errors.empty());
    listener(true);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0].message, HasSubstr("listener failed"));
    EXPECT_THAT(errors[0].stackTrace, HasSubstr("A.lua:4:"));

    // Setting nil gives an empty (unset) listener and releases the old one, which Lua then collects.
    auto n = RunLua(*domain, "B",
                    "watch = setmetatable({}, {__mode = 'k'})\n"
                    "local f = function() end\n"
                    "watch[f] = true\n"
                    "Redizad.SetListener(f)");
    ASSERT_TRUE(n) << n.error().message;
    // The weak-keyed table does not keep its key alive, so it becomes empty once nothing else
    // refers to the function. The pin count in the name differs between the two uses, so each
    // loads a separate function.
    auto collected = [&domain] {
        return RunLua(*domain, "Collect" + std::to_string(domain->PinnedCount()),
                      "collectgarbage() collectgarbage() return next(watch) == nil")
            ->AsBool();
    };
    EXPECT_EQ(collected(), false);  // pinned by the listener
    // Nil converts to an empty std::function, and moving that into the listener drops the old
    // function and its pin.
    ASSERT_TRUE(RunLua(*domain, "Clear", "Redizad.SetListener(nil)"));
    EXPECT_FALSE(listener);
    EXPECT_EQ(domain->PinnedCount(), baseline);
    EXPECT_EQ(collected(), true);

    // Callbacks outliving the domain are inert, and dropping them later is safe.
    auto again = RunLua(*domain, "C", "Redizad.SetCallback(function() return 1 end)");
    ASSERT_TRUE(again);
    domain.reset();
    // With its domain destroyed, the callback runs no Lua and returns the default int, 0.
    EXPECT_EQ(stored("x", 1), 0);
    stored = nullptr;
}

TEST(Binding, CallbackReleasedOnAnotherThreadIsFreedAtTheNextCall) {
    Domain domain;
    std::function<void()> stored;
    ASSERT_TRUE(domain.RegisterFunction("Keep", [&stored](std::function<void()> f) { stored = std::move(f); }));
    const int baseline = domain.PinnedCount();
    ASSERT_TRUE(RunLua(domain, "A", "Keep(function() end)"));
    EXPECT_EQ(domain.PinnedCount(), baseline + 1);
    // The last owner of the callback is destroyed on the other thread. A Lua state must not be
    // used from two threads at once, so the pin can only be dropped later, from the domain's own
    // thread. The join makes sure the release has been requested before the next call.
    std::thread([f = std::move(stored)]() mutable { f = nullptr; }).join();
    ASSERT_TRUE(RunLua(domain, "B", "return 1"));
    // Run pinned and released B's method itself; only the callback's pin matters here.
    EXPECT_EQ(domain.PinnedCount(), baseline);
}

TEST(Binding, CallbacksOfManyShapes) {
    Domain domain;
    std::function<Vector2(Vector2)> v2;
    std::function<Color()> colour;
    std::function<std::int64_t(std::int64_t)> big;
    std::function<double(double)> dbl;
    std::function<Counter(Counter)> obj;
    // The vector and colour callbacks need these types registered, both to convert their values
    // and for the Lua code that multiplies a vector and constructs a Color.
    ASSERT_TRUE(domain.RegisterValueTypes());
    ASSERT_TRUE(domain.BindType<Counter>("Counter").status());
    ASSERT_TRUE(domain.RegisterFunction("Set", [&](std::function<Vector2(Vector2)> a, std::function<Color()> b,
                                                   std::function<std::int64_t(std::int64_t)> c,
                                                   std::function<double(double)> d,
                                                   std::function<Counter(Counter)> e) {
        v2 = a;
        colour = b;
        big = c;
        dbl = d;
        obj = e;
    }));
    ASSERT_TRUE(RunLua(domain, "A",
                    "Set(function(v) return v * 2 end, function() return Color(0.5, 0.25, 1, 1) end,\n"
                    "    function(n) return n + 1 end, function(x) return x / 4 end,\n"
                    "    function(c) return c end)"));
    EXPECT_EQ(v2(Vector2{1, 2}), (Vector2{2, 4}));
    EXPECT_EQ(colour(), (Color{0.5f, 0.25f, 1, 1}));
    // The input is 2^53 + 1, which a double would round to 2^53. The exact answer shows that
    // 64-bit integers travel as integers in both directions.
    EXPECT_EQ(big(9007199254740993LL), 9007199254740994LL);  // beyond double precision
    EXPECT_DOUBLE_EQ(dbl(1.0), 0.25);
    EXPECT_EQ(obj(Counter{4, 5, "c"}), (Counter{4, 5, "c"}));
}

TEST(Binding, ArraysCrossAsTables) {
    Domain domain;
    ASSERT_TRUE(domain.RegisterFunction("Sum", [](std::vector<int> v) {
        int s = 0;
        for (int x : v) s += x;
        return s;
    }));
    ASSERT_TRUE(domain.RegisterFunction("Words", [] { return std::vector<std::string>{"a", "b", "c"}; }));
    // Covers both directions and the empty table, which must arrive as an empty vector and sum to
    // 0.
    auto r = RunLua(domain, "A", "return Sum({1, 2, 3, 4}) .. ':' .. table.concat(Words(), ',') .. ':' .. Sum({})");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->AsText(), "10:a,b,c:0");
    // One element that cannot be converted rejects the whole table, so the function is not called
    // with a partial array.
    auto bad = RunLua(domain, "B", "return Sum({1, 'x'})");
    ASSERT_FALSE(bad);
    EXPECT_THAT(bad.error().message, HasSubstr("array expected, got table"));
}

TEST(Binding, ModuleObjectsKeepTheirIdentityAndClass) {
    Domain domain;
    LoadSource(domain, "Hotfix/Classes.lua",
               "Hotfix = {}\n"
               "Hotfix.Panel = {}; Hotfix.Panel.__index = Hotfix.Panel\n"
               "Hotfix.Other = {}; Hotfix.Other.__index = Hotfix.Other\n"
               "function Hotfix.Panel.New() return setmetatable({}, Hotfix.Panel) end\n"
               "shared = Hotfix.Panel.New()\n"
               "function Hotfix.Panel.Shared() return shared end\n");
    auto make = domain.FindStaticMethod("Hotfix.Panel", "New", 0);
    auto get = domain.FindStaticMethod("Hotfix.Panel", "Shared", 0);
    // New builds a fresh table on each call, while Shared returns the one made at load time.
    // SameAs must therefore tell a from b but match b with c, even though b and c came from
    // separate calls.
    auto a = domain.Invoke(*make, {})->AsRef();
    auto b = domain.Invoke(*get, {})->AsRef();
    auto c = domain.Invoke(*get, {})->AsRef();
    ASSERT_TRUE(a && b && c);
    EXPECT_FALSE(a->SameAs(*b));
    EXPECT_TRUE(b->SameAs(*c));
    auto panel = domain.FindType("Hotfix.Panel");
    auto other = domain.FindType("Hotfix.Other");
    // The class table itself serves as the metatable of its objects, so comparing references is
    // enough to find an object's class. The class table has no metatable of its own.
    EXPECT_TRUE(a->Metatable().AsRef()->SameAs(*panel));
    EXPECT_FALSE(a->Metatable().AsRef()->SameAs(*other));
    EXPECT_TRUE(panel->Metatable().IsNil());
}

TEST(Binding, StackTraceOfTheCallingModuleCode) {
    Domain domain;
    std::string logged;
    // The trace is taken inside the native function, while the Lua caller is still on the stack.
    ASSERT_TRUE(domain.RegisterFunction("Debug.Log", [&](Value v) { logged = domain.ToText(v) + "\n" + domain.StackTrace(); }));
    // Outside a call there is no Lua code running, so the trace is empty.
    EXPECT_EQ(domain.StackTrace(), "");
    const auto m = Compile({{"Hotfix/Main.lua", "Hotfix = {Main = {}}\nfunction Hotfix.Main.Start()\n  Debug.Log('started')\nend\n"}});
    ASSERT_TRUE(domain.LoadModule(m.image, m.symbols));
    auto start = domain.FindStaticMethod("Hotfix.Main", "Start", 0);
    ASSERT_TRUE(domain.Invoke(*start, {}));
    EXPECT_THAT(logged, HasSubstr("started\nstack traceback:"));
    EXPECT_THAT(logged, HasSubstr("Hotfix/Main.lua:3:"));

    ASSERT_TRUE(domain.RegisterValueTypes());
    LoadSource(domain, "Texts.lua",
               "named = setmetatable({}, {__tostring = function() return 'Panel(3)' end})\n"
               "broken = setmetatable({}, {__tostring = function() error('no text') end})\n");
    // ToText gives an empty string for nil and respects __tostring. When __tostring itself raises
    // an error, the failure is put into the text, so logging a broken object cannot fail the
    // caller.
    const struct {
        Value value;
        const char* text;
    } cases[] = {
        {Value(), ""},
        {Value("plain"), "plain"},
        {Value(3), "3"},
        {Value(2.5), "2.5"},
        {Value(true), "true"},
        {Value(Vector3{1, 2, 3}), "(1.00, 2.00, 3.00)"},
        {domain.GetValue("named"), "Panel(3)"},
        {domain.GetValue("broken"), "<tostring failed: Texts.lua:2: no text>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(domain.ToText(c.value), c.text);
    }
}

TEST(Binding, NestedCallsIntoTheModuleFromNativeCode) {
    Domain domain;
    // Lua calls this function, which calls back into Lua on the same domain before returning. Each
    // failure has its own negative number: no method, no integer result, or a failed call. On
    // success the result is 4 * 10, and Outer adds 1 to make 41.
    ASSERT_TRUE(domain.RegisterFunction("Native.CallBack", [&domain](int n) -> int {
        auto inner = domain.FindStaticMethod("_G", "Inner", 1);
        if (!inner) return -1;
        auto r = domain.Call(*inner, n);
        return r ? static_cast<int>(r->AsInteger().value_or(-2)) : -3;
    }));
    LoadSource(domain, "N.lua", "function Inner(n) return n * 10 end\nfunction Outer() return Native.CallBack(4) + 1 end\n");
    auto outer = domain.FindStaticMethod("_G", "Outer", 0);
    EXPECT_EQ(domain.Invoke(*outer, {})->AsInteger(), 41);
}

TEST(ValueTypes, ArithmeticFromLua) {
    Domain domain;
    ASSERT_TRUE(domain.RegisterValueTypes());
    struct Case {
        const char* expression;
        double expected;
    };
    // Each expression boils down to one number, with comparisons turned into 1 or 0. The rotation
    // rows fix the handedness: 90 degrees about y turns forward into +x, and 90 about x turns it
    // into -y. Two turns of 45 degrees must add up to 90, and normalizing a zero vector must give
    // 0, not a division error.
    const Case cases[] = {
        {"(Vector3(1, 2, 3) + Vector3.new(4, 5, 6)).z", 9},
        {"(Vector3(1, 2, 3) - Vector3.one).y", 1},
        {"(Vector3(1, 2, 3) * 2).x", 2},
        {"(2 * Vector3(1, 2, 3)).z", 6},
        {"(Vector3(2, 4, 6) / 2).y", 2},
        {"(-Vector3(1, 2, 3)).x", -1},
        {"Vector3.Dot(Vector3(1, 2, 3), Vector3(4, 5, 6))", 32},
        {"Vector3(1, 2, 3):Dot(Vector3(4, 5, 6))", 32},
        {"Vector3.Cross(Vector3.right, Vector3.up).z", 1},
        {"Vector3(3, 4, 0).magnitude", 5},
        {"Vector3(0, 0, 10).normalized.z", 1},
        {"Vector3.zero.normalized.x", 0},
        {"Vector3.Distance(Vector3(1, 1, 1), Vector3(1, 1, 3))", 2},
        {"Vector3.Lerp(Vector3.zero, Vector3(10, 0, 0), 0.25).x", 2.5},
        {"(Vector2(1, 2) + Vector2(3, 4)).y", 6},
        {"Vector2(3, 4).magnitude", 5},
        {"Vector2.Dot(Vector2(1, 2), Vector2(3, 4))", 11},
        {"(Vector2(1, 2) * 3).y", 6},
        {"Vector2(0, 5).normalized.y", 1},
        {"(Quaternion.Euler(0, 90, 0) * Vector3.forward).x", 1},
        {"(Quaternion.Euler(90, 0, 0) * Vector3.forward).y", -1},
        {"(Quaternion.Euler(0, 0, 90) * Vector3.right).y", 1},
        {"(Quaternion.Euler(0, 45, 0) * Quaternion.Euler(0, 45, 0) * Vector3.forward).x", 1},
        {"(Quaternion.identity * Vector3(1, 2, 3)).z", 3},
        {"Quaternion.identity.w", 1},
        {"(Quaternion.AngleAxis(90, Vector3.up) * Vector3.forward).x", 1},
        {"(Quaternion.Euler(0, 90, 0).inverse * Quaternion.Euler(0, 90, 0)).w", 1},
        {"(Color(1, 0.5, 0, 1) * 0.5).g", 0.25},
        {"Color.white.a", 1},
        {"(function() local v = Vector3(1, 2, 3); v.x = 7; return v.x end)()", 7},
        {"(function() local z = Vector3.zero; z.x = 5; return Vector3.zero.x end)()", 0},  // constants are fresh
        {"Vector3(1, 2, 3) == Vector3(1, 2, 3) and 1 or 0", 1},
        {"Vector3(1, 2, 3) == Vector3(1, 2, 4) and 1 or 0", 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        auto r = RunLua(domain, "V" + std::to_string(n++), std::string("return ") + c.expression);
        ASSERT_TRUE(r) << r.error().message;
        ASSERT_TRUE(r->AsNumber());
        // A tolerance is needed because rotations and normalizing leave small rounding errors.
        EXPECT_NEAR(*r->AsNumber(), c.expected, 1e-5);
    }
    auto text = RunLua(domain, "T", "return tostring(Vector3(1, 2.5, -3))");
    EXPECT_EQ(text->AsText(), "(1.00, 2.50, -3.00)");
    // Scaling by a number is allowed, but adding one is not; it must raise an error and not be
    // applied to each component.
    auto bad = RunLua(domain, "Bad", "return Vector3(1, 2, 3) + 1");
    ASSERT_FALSE(bad);
    EXPECT_THAT(bad.error().message, HasSubstr("Vector3 expected"));
    // Writing to an unknown field raises an error, so a misspelled component does not pass
    // unnoticed.
    auto badField = RunLua(domain, "BadField", "local v = Vector3(); v.w = 1");
    ASSERT_FALSE(badField);
    EXPECT_THAT(badField.error().message, HasSubstr("Vector3 has no field 'w'"));

    // Values cross into native code and back unchanged.
    auto v = RunLua(domain, "Back", "return Quaternion.Euler(10, 20, 30)");
    ASSERT_TRUE(v);
    ASSERT_TRUE(v->AsQuaternion());
    // The same rotation is built natively, so this checks both the Lua constructor and the
    // conversion back.
    const Quaternion q = *v->AsQuaternion();
    const Quaternion expected = Quaternion::Euler(10, 20, 30);
    EXPECT_FLOAT_EQ(q.x, expected.x);
    EXPECT_FLOAT_EQ(q.w, expected.w);
    ASSERT_TRUE(domain.RegisterFunction("Scale", [](Vector3 a, float s) { return a * s; }));
    auto scaled = RunLua(domain, "S", "return Scale(Vector3(1, 2, 3), 2)");
    EXPECT_EQ(scaled->AsVector3(), (Vector3{2, 4, 6}));
}

TEST(ValueTypes, PrefixPlacesTheTypesUnderANamespace) {
    Domain domain;
    ASSERT_TRUE(domain.RegisterValueTypes("Engine.Math"));
    // The y component gives 2, and the 1 is added only if no global Vector3 exists, so 3 proves
    // that the prefix replaces the global names.
    auto r = RunLua(domain, "A", "return Engine.Math.Vector3(1, 2, 3).y + (Vector3 == nil and 1 or 0)");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->AsNumber(), 3.0);
}

TEST(Coroutines, YieldWaitsUntilFinished) {
    Domain domain;
    LoadSource(domain, "Hotfix/Loop.lua",
               "Hotfix = {Loop = {}}\n"
               "function Hotfix.Loop.Run(label)\n"
               "  local got = coroutine.yield({kind = 'seconds', value = 1.5})\n"
               "  coroutine.yield({kind = 'frame'})\n"
               "  if got == 'fail' then error('loop failed: ' .. label) end\n"
               "  return label .. ':' .. got\n"
               "end\n");
    auto run = domain.FindStaticMethod("Hotfix.Loop", "Run", 1);
    ASSERT_TRUE(run);
    // Both rounds create a separate coroutine from the same method, one to finish normally and one
    // to raise an error after two yields.
    for (const char* resumeWith : {"done", "fail"}) {
        SCOPED_TRACE(resumeWith);
        auto co = domain.CreateCoroutine(*run);
        ASSERT_TRUE(co);
        EXPECT_TRUE(co->IsSuspended());
        // Values given to the first Resume become the function's parameters, here the label.
        auto first = co->Resume({"L"});
        ASSERT_EQ(first.status, ResumeResult::Status::Yielded) << first.error.message;
        ASSERT_EQ(first.values.size(), 1u);
        auto wait = first.values[0].AsRef();
        ASSERT_TRUE(wait);
        EXPECT_EQ(wait->Field("kind").AsText(), "seconds");
        EXPECT_EQ(wait->Field("value").AsNumber(), 1.5);

        // This value becomes the result of the first yield in Lua, stored in got, and is used only
        // after the next yield.
        auto second = co->Resume({resumeWith});
        ASSERT_EQ(second.status, ResumeResult::Status::Yielded);
        EXPECT_EQ(second.values[0].AsRef()->Field("kind").AsText(), "frame");

        auto third = co->Resume();
        if (std::string(resumeWith) == "done") {
            ASSERT_EQ(third.status, ResumeResult::Status::Finished) << third.error.message;
            EXPECT_EQ(third.values.at(0).AsText(), "L:done");
        } else {
            ASSERT_EQ(third.status, ResumeResult::Status::Failed);
            EXPECT_THAT(third.error.message, HasSubstr("Hotfix/Loop.lua:5: loop failed: L"));
            EXPECT_THAT(third.error.stackTrace, HasSubstr("Hotfix/Loop.lua:5:"));
        }
        // Finishing and failing both end the coroutine for good; a further Resume reports failure
        // instead of starting it again.
        EXPECT_FALSE(co->IsSuspended());
        EXPECT_EQ(co->Resume().status, ResumeResult::Status::Failed);
    }
}

TEST(Coroutines, NativeYieldValuesAndDispose) {
    Domain domain;
    ASSERT_TRUE(domain.BindType<Counter>("Wait").Function("Seconds", [](int s) { return Counter{s, 0, "wait"}; }).status());
    std::string trace;
    ASSERT_TRUE(domain.RegisterFunction("Trace", [&] { trace = domain.StackTrace(); }));
    LoadSource(domain, "Co.lua", "function Co() Trace() coroutine.yield(Wait.Seconds(3)) end\nfunction NotCo() end\n");
    auto co = domain.CreateCoroutine(*domain.FindStaticMethod("_G", "Co", 0));
    ASSERT_TRUE(co);
    auto r = co->Resume();
    ASSERT_EQ(r.status, ResumeResult::Status::Yielded) << r.error.message;
    EXPECT_THAT(trace, HasSubstr("Co.lua:1:"));  // the trace of the coroutine that called
    // A yielded native object keeps its type, so the native side can read the wait request
    // directly, without going through table fields.
    auto wait = r.values.at(0).AsNative<Counter>();
    ASSERT_TRUE(wait);
    EXPECT_EQ(wait->id, 3);
    // An empty reference names no function, so no coroutine is created.
    EXPECT_FALSE(domain.CreateCoroutine(Ref{}));

    // The coroutine is still waiting at its yield when the domain is disposed. Its handle must
    // stay usable: it no longer counts as suspended, and Resume returns an error that says why.
    domain.Dispose();
    EXPECT_FALSE(co->IsSuspended());
    auto after = co->Resume();
    EXPECT_EQ(after.status, ResumeResult::Status::Failed);
    EXPECT_THAT(after.error.message, HasSubstr("disposed"));
}
