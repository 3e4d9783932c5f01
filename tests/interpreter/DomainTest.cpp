/*
 * Compiles small Lua modules, loads them into a domain and checks what native code sees when it
 * looks up, calls and disposes of them. The usual path is source text to image and symbols, then
 * LoadModule, then a lookup or CallStatic, then the returned value or a global the module wrote.
 * Loading has to come before lookup, and chunks run in the order they were listed. Failures come
 * back as results carrying a message and a trace, so the tests inspect those, and afterwards often
 * use the same domain again to show it still works.
 */
#include "InterpreterTestUtil.h"

#include "platform/interpreter/detail/ModuleImage.h"

#include <gmock/gmock.h>

using namespace interp_test;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const std::vector<ModuleSource> kModule = {
    {"Hotfix/Base.lua", "Hotfix = {}\nloadedChunks = 'base'\n"},
    {"Hotfix/SDKCalls.lua",
     "Hotfix.SDKCalls = {}\n"
     "function Hotfix.SDKCalls.OnPayMsg(msg) return 'pay:' .. msg end\n"
     "function Hotfix.SDKCalls.OnAdClose(status, revenue, precision)\n"
     "  return status .. '|' .. revenue .. '|' .. precision\n"
     "end\n"
     "function Hotfix.SDKCalls.Any(...) return select('#', ...) end\n"
     "function Hotfix.SDKCalls.AtLeastOne(first, ...) return first end\n"
     "function Hotfix.SDKCalls.Boom(msg)\n"
     "  local reason = 'boom: ' .. msg\n"
     "  error(reason)\n"
     "end\n"
     "function Hotfix.SDKCalls.Mixed(n, b, s) return n * 2, b, s end\n"
     "loadedChunks = loadedChunks .. ',sdk'\n"},
};

// One lookup by dotted table path, function name and number of arguments offered, with the
// expected outcome.
struct Lookup {
    const char* type;
    const char* method;
    int args;
    bool found;
};
// A function with fixed parameters matches its exact count only, while a variadic one accepts its
// named parameters or more. AtLeastOne(first, ...) names one, so 0 arguments fail and 1 or 4
// match. Both the handle lookup and CallStatic are run over these rows. Since CallStatic really
// calls the matches, a function that raises an error on text arguments must not be added here.
const Lookup kLookups[] = {
    {"Hotfix.SDKCalls", "OnPayMsg", 1, true},
    {"Hotfix.SDKCalls", "OnPayMsg", 0, false},
    {"Hotfix.SDKCalls", "OnPayMsg", 2, false},
    {"Hotfix.SDKCalls", "OnAdClose", 3, true},
    {"Hotfix.SDKCalls", "Any", 0, true},
    {"Hotfix.SDKCalls", "Any", 5, true},
    {"Hotfix.SDKCalls", "AtLeastOne", 0, false},
    {"Hotfix.SDKCalls", "AtLeastOne", 1, true},
    {"Hotfix.SDKCalls", "AtLeastOne", 4, true},
    {"Hotfix.SDKCalls", "Missing", 1, false},
    {"Hotfix.Missing", "OnPayMsg", 1, false},
    {"Hotfix", "SDKCalls", 0, false},       // a table, not a function
    {"loadedChunks", "len", 0, false},      // not a table
    {"", "OnPayMsg", 1, false},
    {"Hotfix..SDKCalls", "OnPayMsg", 1, false},
};
}  // namespace

// Lookup yields an optional handle, so a missing type, a missing method and a wrong argument count
// all show as an empty value rather than an error.
TEST(Domain, FindsStaticMethodsByArgumentCount) {
    Domain domain;
    const auto m = Compile(kModule);
    ASSERT_TRUE(domain.LoadModule(m.image));
    EXPECT_EQ(domain.GetValue("loadedChunks").AsText(), "base,sdk");  // chunks ran in order

    for (const auto& c : kLookups) {
        SCOPED_TRACE(std::string(c.type) + "." + c.method + "/" + std::to_string(c.args));
        EXPECT_EQ(domain.FindStaticMethod(c.type, c.method, c.args).has_value(), c.found);
    }

    auto pay = domain.FindStaticMethod("Hotfix.SDKCalls", "OnPayMsg", 1);
    ASSERT_TRUE(pay);
    // The argument is JSON text with quotes and braces; it must arrive in Lua as the same plain
    // string, with only 'pay:' put in front.
    auto r = domain.Call(*pay, std::string("{\"sku\":1}"));
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->AsText(), "pay:{\"sku\":1}");

    auto close = domain.FindStaticMethod("Hotfix.SDKCalls", "OnAdClose", 3);
    // Invoke takes a ready list of values where Call converts native arguments. All three are
    // strings, so "0.25" is joined as written and is not reformatted as a number.
    r = domain.Invoke(*close, {"succ", "0.25", "exact"});
    EXPECT_EQ(r->AsText(), "succ|0.25|exact");

    // Any returns select('#', ...), so passing an integer, a double, a boolean and a string must
    // give 4: none is dropped or merged on the way in.
    auto any = domain.FindStaticMethod("Hotfix.SDKCalls", "Any", 4);
    EXPECT_EQ(domain.Call(*any, 1, 2.5, true, "x")->AsInteger(), 4);

    auto mixed = domain.FindStaticMethod("Hotfix.SDKCalls", "Mixed", 3);
    EXPECT_EQ(domain.Call(*mixed, 21, false, "s")->AsInteger(), 42);  // first result only
    // A type is a table found by its path. The path to OnPayMsg exists too, but ends at a
    // function, so it is not a type.
    EXPECT_TRUE(domain.FindType("Hotfix.SDKCalls"));
    EXPECT_FALSE(domain.FindType("Hotfix.SDKCalls.OnPayMsg"));
}

TEST(Domain, CallStaticFindsWhatFindStaticMethodFindsAndFollowsReplacedMethods) {
    Domain domain;
    // Swap.lua adds two ways to make a remembered lookup stale: SwapMethod replaces one function
    // inside the table, SwapType replaces the whole table. It also builds a chain of 200 nested
    // tables below Deep and puts F on the innermost. Record and F write to the global last,
    // because CallStatic reports only whether a method was called and not what it returned.
    const auto m = Compile({kModule[0], kModule[1],
                            {"Hotfix/Swap.lua",
                             "function Hotfix.SDKCalls.Record(m) last = 'old:' .. m end\n"
                             "function Hotfix.SDKCalls.SwapMethod()\n"
                             "  Hotfix.SDKCalls.Record = function(m) last = 'new:' .. m end\n"
                             "end\n"
                             "function Hotfix.SDKCalls.SwapType()\n"
                             "  Hotfix.SDKCalls = {Record = function(m, extra) last = 'type:' .. m end}\n"
                             "end\n"
                             "Deep = {} local t = Deep\n"
                             "for i = 1, 200 do t.d = {} t = t.d end\n"
                             "function t.F(m) last = 'deep:' .. m end\n"}});
    ASSERT_TRUE(domain.LoadModule(m.image));
    // Five texts cover the largest argument count in kLookups, which is 5. The span below takes
    // the first args of them, so a row with a higher count would need a longer array.
    const std::string_view texts[] = {"a", "b", "c", "d", "e"};
    for (int round = 0; round < 2; ++round) {  // the second round runs from the kept names
        for (const auto& c : kLookups) {
            SCOPED_TRACE(std::string(c.type) + "." + c.method + "/" + std::to_string(c.args));
            // The result has two levels: the outer one fails when the call itself goes wrong, the
            // inner bool says whether a matching method was found. A missing method is therefore a
            // successful result holding false.
            const auto called = domain.CallStatic(c.type, c.method, std::span(texts, c.args));
            ASSERT_TRUE(called) << called.error().message;
            EXPECT_EQ(*called, c.found);
        }
    }

    const std::string_view one[] = {"x"};
    // The path needs exactly as many ".d" parts as the loop in Swap.lua makes tables, because F
    // exists only on the last one.
    std::string deep = "Deep";
    for (int i = 0; i < 200; ++i) deep += ".d";  // far deeper than the stack a call is given
    ASSERT_TRUE(*domain.CallStatic(deep, "F", one));
    EXPECT_EQ(domain.GetValue("last").AsText(), "deep:x");
    // This helper passes one argument every time, so the functions without parameters are called
    // directly with an empty list.
    auto call = [&](std::string_view method) { return domain.CallStatic("Hotfix.SDKCalls", method, one); };
    ASSERT_TRUE(*call("Record"));
    EXPECT_EQ(domain.GetValue("last").AsText(), "old:x");
    EXPECT_FALSE(*call("SwapMethod"));  // takes no argument
    ASSERT_TRUE(*domain.CallStatic("Hotfix.SDKCalls", "SwapMethod", {}));
    // Same type, method and argument count as before the swap. A kept name must lead to the
    // function now in the table; one that held on to the old function would write "old:x" again.
    ASSERT_TRUE(*call("Record"));
    EXPECT_EQ(domain.GetValue("last").AsText(), "new:x");
    ASSERT_TRUE(*domain.CallStatic("Hotfix.SDKCalls", "SwapType", {}));
    EXPECT_FALSE(*call("Record"));  // the new type's Record takes two
    const std::string_view two[] = {"y", "z"};
    // With two arguments the replacement matches, and "type:y" shows that the call went through
    // the new table.
    ASSERT_TRUE(*domain.CallStatic("Hotfix.SDKCalls", "Record", two));
    EXPECT_EQ(domain.GetValue("last").AsText(), "type:y");
    EXPECT_FALSE(*domain.CallStatic("Hotfix.SDKCalls", "SwapType", {}));  // gone with the old table
    domain.Dispose();
    // On a disposed domain the outer result fails, unlike the inner false for a method that is not
    // there.
    EXPECT_FALSE(domain.CallStatic("Hotfix.SDKCalls", "Record", two));
}

// An error raised by the called function makes the outer result fail, although the method was
// found. The symbols are loaded as well, since the source name in the trace comes from them.
TEST(Domain, CallStaticReportsTheModulesErrorWithItsTrace) {
    Domain domain;
    const auto m = Compile(kModule);
    ASSERT_TRUE(domain.LoadModule(m.image, m.symbols));
    const std::string_view one[] = {"x"};
    const auto boom = domain.CallStatic("Hotfix.SDKCalls", "Boom", one);
    ASSERT_FALSE(boom);
    EXPECT_THAT(boom.error().message, HasSubstr("boom: x"));
    EXPECT_THAT(boom.error().stackTrace, HasSubstr("Hotfix/SDKCalls.lua"));
    const auto pay = domain.CallStatic("Hotfix.SDKCalls", "OnPayMsg", one);  // the state is usable after
    ASSERT_TRUE(pay);
    EXPECT_TRUE(*pay);
}

// CallStatic made by native code that module code called: on the main thread (above the caller's
// values) and inside a coroutine (on its own thread). The outcome is the same and the caller's locals
// are untouched.
TEST(Domain, CallStaticFromNativeCodeRunsOnTheCallersThread) {
    Domain domain;
    // Folds the three outcomes of CallStatic into one string, so that the Lua caller can append to
    // it and hand it back. The lambda refers to the domain that owns it, which works because the
    // domain outlives each call here.
    ASSERT_TRUE(domain.RegisterFunction("Native.Relay", [&domain](std::string method) -> std::string {
        const std::string_view one[] = {"r"};
        const auto r = domain.CallStatic("Relay.Calls", method, one);
        if (!r) return "error " + r.error().message + " | " + r.error().stackTrace;
        return *r ? "called" : "missing";
    }));
    // FromMain keeps a = 1 and b = 2 live across the native call and adds them afterwards.
    // "called3" therefore proves both that the nested call ran and that it left the caller's stack
    // slots alone. FromCoroutine appends a literal 3, so both entries give the same answers.
    LoadSource(domain, "Relay.lua",
               "Relay = {Calls = {}}\n"
               "function Relay.Calls.Ok(m) last = 'ok:' .. m end\n"
               "function Relay.Calls.Bad(m) error('bad ' .. m) end\n"
               "function FromMain(method) local a, b = 1, 2 local r = Native.Relay(method) return r .. (a + b) end\n"
               "function FromCoroutine(method)\n"
               "  return coroutine.wrap(function() local r = Native.Relay(method) return r .. 3 end)()\n"
               "end\n");
    // The answer is checked at its start and for a fragment, because an error answer has a trace
    // in the middle whose full text is not fixed.
    struct Case {
        const char* method;
        const char* starts;  // of the relay's answer
        const char* has;
    };
    const Case cases[] = {{"Ok", "called", "called3"}, {"Bad", "error ", "stack traceback:"}, {"Nope", "missing", "missing3"}};
    for (const char* entry : {"FromMain", "FromCoroutine"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(entry) + " " + c.method);
            // The domain is shared by all cases, so the global is cleared first. Otherwise the
            // "ok:r" left by an Ok case would still be there when Bad or Nope expects nothing.
            ASSERT_TRUE(domain.SetValue("last", Value()));
            // Global functions are found by naming the globals table "_G" as their type.
            const auto r = domain.Invoke(*domain.FindStaticMethod("_G", entry, 1), {Value(std::string(c.method))});
            ASSERT_TRUE(r) << r.error().message;
            const std::string text = r->AsText().value_or("");
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix check.
            EXPECT_EQ(text.rfind(c.starts, 0), 0u) << text;
            EXPECT_THAT(text, HasSubstr(c.has));
            EXPECT_EQ(domain.GetValue("last").AsText().value_or(""), c.method == std::string("Ok") ? "ok:r" : "");
        }
    }
}

TEST(Domain, ErrorsCarryMessageAndTraceWithLinesOnlyWithSymbols) {
    const auto m = Compile(kModule);
    for (const bool withSymbols : {true, false}) {
        SCOPED_TRACE(withSymbols ? "with symbols" : "without symbols");
        // A new domain for each pass keeps the symbols of the first from showing up in the second.
        Domain domain;
        // Both branches are spelled out as spans because the conditional needs one common type;
        // the empty span means that no symbols are given.
        ASSERT_TRUE(domain.LoadModule(m.image, withSymbols ? std::span<const std::uint8_t>(m.symbols)
                                                           : std::span<const std::uint8_t>()));
        auto boom = domain.FindStaticMethod("Hotfix.SDKCalls", "Boom", 1);
        ASSERT_TRUE(boom);
        auto r = domain.Call(*boom, std::string("bad sku"));
        ASSERT_FALSE(r);
        EXPECT_THAT(r.error().message, HasSubstr("boom: bad sku"));
        EXPECT_THAT(r.error().stackTrace, HasSubstr("stack traceback:"));
        if (withSymbols) {
            EXPECT_THAT(r.error().message, HasSubstr("Hotfix/SDKCalls.lua:10:"));
            EXPECT_THAT(r.error().stackTrace, HasSubstr("Hotfix/SDKCalls.lua:10:"));
        } else {
            // Without symbols the source name has to be gone from both texts, not just the line
            // number. The message itself still arrives.
            EXPECT_THAT(r.error().message, Not(HasSubstr("SDKCalls.lua")));
            EXPECT_THAT(r.error().stackTrace, Not(HasSubstr("SDKCalls.lua")));
        }
        // The domain stays usable after a module error.
        auto pay = domain.FindStaticMethod("Hotfix.SDKCalls", "OnPayMsg", 1);
        EXPECT_EQ(domain.Call(*pay, std::string("x"))->AsText(), "pay:x");
    }
}

// Symbols must belong to the image they come with. Each wrong pairing has to be refused before the
// first chunk runs.
TEST(Domain, RefusesMismatchedSymbolsAndRunsNothing) {
    const auto m = Compile(kModule);
    auto changed = kModule;
    // Only a string constant differs, so the two builds have the same chunks by name and number
    // and differ in content alone.
    changed[0].text = "Hotfix = {}\nloadedChunks = 'other'\n";
    const auto other = Compile(changed);

    // Symbols claiming this image's digest but describing other code.
    auto otherChunks = detail::ParseSymbols(other.symbols);
    ASSERT_TRUE(otherChunks);
    // The digest is that of the real image, so comparing digests cannot catch this case. The
    // chunks have to be compared with those in the image as well.
    const auto forged = detail::WriteSymbols(detail::Sha256(m.image), otherChunks->chunks);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> symbols;
    };
    auto truncated = m.symbols;
    // Half of the real symbols: the beginning is genuine and the data stops early.
    truncated.resize(truncated.size() / 2);
    const Case cases[] = {
        {"symbols of another build", other.symbols},
        {"truncated symbols", truncated},
        {"image given as symbols", m.image},
        {"forged symbols with the right digest", forged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Domain domain;
        auto status = domain.LoadModule(m.image, c.symbols);
        EXPECT_FALSE(status);
        // The first chunk sets this global at once, so nil shows that not even that chunk was run.
        EXPECT_TRUE(domain.GetValue("loadedChunks").IsNil());
        EXPECT_FALSE(domain.FindStaticMethod("Hotfix.SDKCalls", "OnPayMsg", 1));
    }
}

TEST(Domain, RefusesEmptyAndDamagedImages) {
    const auto m = Compile(kModule);
    auto flipped = m.image;
    // Changes a single bit in the middle and keeps the length, so a size check alone would not
    // notice.
    flipped[flipped.size() / 2] ^= 0x40;
    auto truncated = m.image;
    // Only the last byte is missing.
    truncated.resize(truncated.size() - 1);
    const std::string source = "Hotfix = {}";
    const std::vector<std::uint8_t> text(source.begin(), source.end());
    const std::vector<std::uint8_t> garbage(5000, 0xAB);

    // Each image is tried on its own domain, with no symbols, and is expected to be refused.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> image;
    };
    const Case cases[] = {
        {"empty", {}},
        {"one flipped byte", flipped},
        {"truncated", truncated},
        {"symbols given as image", m.symbols},
        {"plain source text", text},
        {"garbage", garbage},
        {"header only", std::vector<std::uint8_t>(m.image.begin(), m.image.begin() + 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Domain domain;
        auto status = domain.LoadModule(c.image);
        ASSERT_FALSE(status);
        // A refusal must say why, must leave no Hotfix table behind, and must not put the domain
        // itself out of use.
        EXPECT_FALSE(status.error().message.empty());
        EXPECT_FALSE(domain.FindType("Hotfix"));
        EXPECT_TRUE(domain.IsAlive());
    }
}

// Goes through each byte position in turn, so it loads a number of times that grows with the
// image. The module is kept tiny for that reason.
TEST(Domain, EveryDamagedByteAndEveryTruncationIsRefused) {
    const auto m = Compile({{"A.lua", "A = {}\nfunction A.F(x) return x end\n"}});
    // One domain takes all the refused loads. The successful load at the end then also shows that
    // they left nothing behind that gets in the way.
    Domain domain;
    for (std::size_t i = 0; i < m.image.size(); ++i) {
        auto image = m.image;
        image[i] ^= 0x01;
        ASSERT_FALSE(domain.LoadModule(image)) << "flipped byte " << i;
        image = m.image;
        // Cuts to i bytes, from an empty image at 0 up to one byte short of the full length. The
        // copy is restored first, so the flipped bit plays no part in this refusal.
        image.resize(i);
        ASSERT_FALSE(domain.LoadModule(image)) << "cut at " << i;
    }
    for (std::size_t i = 0; i < m.symbols.size(); ++i) {
        auto symbols = m.symbols;
        // Here the image is intact and only the symbols are damaged; that alone must stop the
        // load.
        symbols[i] ^= 0x80;
        ASSERT_FALSE(domain.LoadModule(m.image, symbols)) << "flipped symbol byte " << i;
    }
    EXPECT_TRUE(domain.GetValue("A").IsNil());
    ASSERT_TRUE(domain.LoadModule(m.image, m.symbols));
    EXPECT_FALSE(domain.GetValue("A").IsNil());
}

// Chunks run one after another and nothing is rolled back. A sets a = 1, B fails on its second
// line by indexing nil, and C is not reached, so a keeps its value and c stays nil.
TEST(Domain, ChunkFailingAtLoadReportsAndStops) {
    Domain domain;
    const auto m = Compile({{"A.lua", "a = 1"}, {"B.lua", "local t = nil\nt.x = 1"}, {"C.lua", "c = 1"}});
    auto status = domain.LoadModule(m.image, m.symbols);
    ASSERT_FALSE(status);
    EXPECT_THAT(status.error().message, HasSubstr("B.lua:2:"));
    EXPECT_EQ(domain.GetValue("a").AsInteger(), 1);
    EXPECT_TRUE(domain.GetValue("c").IsNil());
}

// The module tests its own surroundings and stores one boolean for each question, phrased so that
// true is the wanted answer. Two of them check that useful things remain: os.time still returns a
// number, and load still accepts source text.
TEST(Domain, ModuleCannotReachFilesOrLoadBytecode) {
    Domain domain;
    LoadSource(domain, "Probe.lua",
               "probe = { io = io == nil, dofile = dofile == nil, loadfile = loadfile == nil,\n"
               "  require = require == nil, execute = os.execute == nil, debug = debug == nil,\n"
               "  time = type(os.time()) == 'number' }\n"
               "local ok = load(string.dump(function() return 1 end))\n"
               "probe.bytecode = ok == nil\n"
               "probe.text = load('return 7')() == 7\n");
    for (const char* key : {"io", "dofile", "loadfile", "require", "execute", "debug", "time", "bytecode", "text"}) {
        SCOPED_TRACE(key);
        // The dotted path reads a field of the probe table. Comparing with true also fails if the
        // value is absent or not a boolean.
        EXPECT_EQ(domain.GetValue(std::string("probe.") + key).AsBool(), true);
    }
    // A test build does have the debug table. The flags given in the options can be read back
    // unchanged.
    Domain testBuild(DomainOptions{.compileFlags = 4, .testBuild = true});
    LoadSource(testBuild, "Probe.lua", "hasDebug = debug ~= nil");
    EXPECT_EQ(testBuild.GetValue("hasDebug").AsBool(), true);
    EXPECT_EQ(testBuild.flags().compileFlags, 4u);
}

TEST(Domain, DisposeMakesHandlesInert) {
    // Held by pointer so that the domain can be destroyed while the handles f and type still
    // exist.
    auto domain = std::make_unique<Domain>();
    LoadSource(*domain, "Hotfix/SDKCalls.lua", "Hotfix = {SDKCalls = {}}\nfunction Hotfix.SDKCalls.F(a) return a end\n");
    auto f = domain->FindStaticMethod("Hotfix.SDKCalls", "F", 1);
    auto type = domain->FindType("Hotfix.SDKCalls");
    ASSERT_TRUE(f && type);
    EXPECT_TRUE(f->IsAlive());
    domain->Dispose();
    EXPECT_FALSE(domain->IsAlive());
    EXPECT_FALSE(f->IsAlive());
    EXPECT_FALSE(type->IsAlive());
    // A handle to a disposed domain answers with a fixed name and does not look into the Lua
    // state.
    EXPECT_EQ(type->TypeName(), "none");
    // The call comes back as a failed result that names the reason; loading and lookup fail in the
    // same way below.
    auto r = domain->Call(*f, 1);
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error().message, HasSubstr("disposed"));
    EXPECT_FALSE(domain->LoadModule(Compile({{"A.lua", "a = 1"}}).image));
    EXPECT_FALSE(domain->FindStaticMethod("Hotfix.SDKCalls", "F", 1));
    domain.reset();
    EXPECT_FALSE(f->IsAlive());  // handles outliving the domain stay inert
}

// The native function destroys the domain while Run is still executing in it. Closing the Lua
// state at that moment would pull it away from under the running function, so that has to wait
// until the outermost call is done.
TEST(Domain, DisposeFromInsideACallWaitsForTheCallToReturn) {
    auto domain = std::make_unique<Domain>();
    // The owning pointer becomes null during the call, so the calls go through this one. It must
    // not be used once Invoke has returned.
    Domain* raw = domain.get();
    ASSERT_TRUE(domain->RegisterFunction("Native.Quit", [&domain]() { domain.reset(); }));
    LoadSource(*raw, "Quit.lua",
               "function Run() Native.Quit(); local t = {} for i = 1, 100 do t[i] = i end return #t end");
    auto run = raw->FindStaticMethod("_G", "Run", 0);
    ASSERT_TRUE(run);
    // After Native.Quit the function still fills a table with 100 entries and returns its length.
    // The result of 100 shows that the Lua state could still allocate and run code after the
    // reset.
    auto r = raw->Invoke(*run, {});
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->AsInteger(), 100);
    EXPECT_FALSE(domain);
    EXPECT_FALSE(run->IsAlive());
}
