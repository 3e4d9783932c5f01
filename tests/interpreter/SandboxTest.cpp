// Hostile module code: each route once reached native code with a value of the module's choosing, or
// an address. Every one must now end in a Lua error or a harmless value.
#include "InterpreterTestUtil.h"

#include "platform/interpreter/detail/ModuleImage.h"

#include <gmock/gmock.h>

#include <chrono>

using namespace interp_test;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The native type that the routes below create, and whose methods they call with values of other
// types.
struct Probe {
    int id = 0;
    int Id() const { return id; }
};

// A domain with a bound native type and the value types, as the module host sets it up.
std::unique_ptr<Domain> MakeDomain(DomainOptions options = {}) {
    // Only EXPECT works in this function: a failing ASSERT does a plain return, which does not
    // compile where a value must be returned.
    auto domain = std::make_unique<Domain>(options);
    EXPECT_TRUE(domain->BindType<Probe>("Redizad.Probe")
                    .Function("Make", [](int id) { return Probe{id}; })
                    .Method("Id", &Probe::Id)
                    .Property("id", &Probe::id)
                    .StaticProperty("count", [] { return 1; })
                    .status());
    EXPECT_TRUE(domain->RegisterValueTypes());
    return domain;
}

// Shared by all tests in the process, so each body gets a chunk and function name of its own even
// when many run in one domain.
int chunkCount = 0;

// Wraps the body in a global function, loads it as a chunk, then finds and invokes it. The first
// call with "return 1" loads Case1.lua, which defines Case1, and returns what Case1 returns. The
// body runs at the Invoke, not at the load, so its runtime errors come back in the result.
Result<Value> RunModule(Domain& domain, const std::string& body) {
    const std::string name = "Case" + std::to_string(++chunkCount);
    LoadSource(domain, name + ".lua", "function " + name + "()\n" + body + "\nend\n");
    auto m = domain.FindStaticMethod("_G", name, 0);
    if (!m) return Error{"no method", {}};
    return domain.Invoke(*m, {});
}

// Something that reads like a pointer: 0x..., or a long run of hex digits.
const auto kLooksLikeAddress = ::testing::ContainsRegex("0x[0-9a-fA-F]+|[0-9a-fA-F]{8,}");

// One piece of module code with its expected outcome; the first field labels it in failure output.
struct Route {
    const char* what;
    const char* code;
    const char* error;  // fragment of the Lua error; null: the call succeeds and returns true
};

// A failing ASSERT leaves only this function, so the caller's loop still tries the remaining
// routes. A route without an expected error must return true itself, which lets the comparison be
// written in Lua.
void ExpectRoute(Domain& domain, const Route& r) {
    SCOPED_TRACE(r.what);
    auto result = RunModule(domain, r.code);
    if (!r.error) {
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(result->AsBool(), true);
    } else {
        ASSERT_FALSE(result);
        EXPECT_THAT(result.error().message, HasSubstr(r.error));
    }
}

TEST(Sandbox, ForgedValuesNeverReachNativeCode) {
    // A Color's 16 bytes are the module's: read as a native header they pick a function and its argument.
    const Route routes[] = {
        {"finalizer from the metatable", "return getmetatable(Redizad.Probe.Make(1)).__gc(Color(1, 2, 3, 4))",
         "attempt to index a boolean value"},
        {"method with a value type as self", "return Redizad.Probe.Id(Color(1, 2, 3, 4))",
         "Redizad.Probe expected, got Color"},
        {"method with a table as self", "return Redizad.Probe.Id({})", "Redizad.Probe expected, got table"},
        {"value-type method with a native object", "return Vector3.Dot(Redizad.Probe.Make(1), Vector3.zero)",
         "Vector3 expected"},
        {"value-type metamethod with a native object", "return Vector3.zero + Redizad.Probe.Make(1)", "Vector3"},
        {"equality across types", "return (Redizad.Probe.Make(1) == Color(1, 2, 3, 4)) == false", nullptr},
        {"index metamethod taken from the value type",
         "return getmetatable(Vector3.zero).__index(Color(1, 2, 3, 4), 'x')", "attempt to index a boolean value"},
    };
    // One domain serves all routes, so a refused call must also leave it usable for the next.
    auto domain = MakeDomain();
    for (const auto& r : routes) ExpectRoute(*domain, r);
}

// Lua's getmetatable returns the __metatable field where there is one, and setmetatable then
// refuses to replace the metatable. Here that field reads as false. A native function has no
// metatable of its own, so the answer there is nil.
TEST(Sandbox, HostMetatablesAreProtected) {
    const Route routes[] = {
        {"native object", "return getmetatable(Redizad.Probe.Make(1)) == false", nullptr},
        {"native type table", "return getmetatable(Redizad.Probe) == false", nullptr},
        {"value", "return getmetatable(Vector3.zero) == false and getmetatable(Color.red) == false", nullptr},
        {"value type table", "return getmetatable(Quaternion) == false", nullptr},
        {"native function", "return getmetatable(Redizad.Probe.Make) == nil", nullptr},
        {"replace a native object's", "setmetatable(Redizad.Probe, {})", "cannot change a protected metatable"},
        {"drop a value type's", "setmetatable(Vector2, nil)", "cannot change a protected metatable"},
    };
    auto domain = MakeDomain();
    for (const auto& r : routes) ExpectRoute(*domain, r);
    // The module's own metatables are its business.
    auto own = RunModule(*domain, "local mt = {} return getmetatable(setmetatable({}, mt)) == mt");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->AsBool(), true);
}

TEST(Sandbox, NoAddressReachesTheModule) {
    struct Text {
        const char* expression;
        const char* pattern;  // what the text must look like
    };
    // Objects show a type name and a short number in place of Lua's usual pointer text. In the
    // padded format, the function's text is already wider than 5 and stays as it is, while 1 is
    // filled to "1  ". The seed case expects no results at all, because Lua 5.4 derives its
    // default seed partly from an address and can return it.
    const Text texts[] = {
        {"tostring(Redizad.Probe.Make(1))", "Redizad.Probe: #[0-9]+"},
        {"tostring(Redizad.Probe)", "table: #[0-9]+"},
        {"tostring(Redizad.Probe.Make)", "function: #[0-9]+"},
        {"tostring(print)", "function: #[0-9]+"},
        {"tostring(function() end)", "function: #[0-9]+"},
        {"tostring(coroutine.create(function() end))", "thread: #[0-9]+"},
        {"tostring(coroutine.running())", "thread: #[0-9]+"},
        {"tostring({})", "table: #[0-9]+"},
        {"string.format('%s', Redizad.Probe.Make(2))", "Redizad.Probe: #[0-9]+"},
        {"string.format('%5s|%-3s', print, 1)", "function: #[0-9]+\\|1  "},
        {"tostring(Vector3(1, 2, 3))", "\\(1.00, 2.00, 3.00\\)"},
        {"tostring(setmetatable({}, {__tostring = function() return 'mine' end}))", "mine"},
        {"select('#', math.randomseed())", "0"},
    };
    auto domain = MakeDomain();
    for (const auto& t : texts) {
        SCOPED_TRACE(t.expression);
        // The outer tostring turns every result into text, so a count such as 0 can be matched as
        // "0".
        auto result = RunModule(*domain, std::string("return tostring(") + t.expression + ")");
        ASSERT_TRUE(result) << result.error().message;
        const std::string text = result->AsText().value_or("");
        // MatchesRegex has to match the whole text, so nothing may stand before or after the
        // number; the address pattern below it is searched for anywhere.
        EXPECT_THAT(text, ::testing::MatchesRegex(t.pattern));
        EXPECT_THAT(text, Not(kLooksLikeAddress));
    }
    // The same value keeps its id.
    auto same = RunModule(*domain, "local f = function() end return tostring(f) == tostring(f) and tostring(f) ~= tostring(print)");
    ASSERT_TRUE(same);
    EXPECT_EQ(same->AsBool(), true);

    // Flags, widths and a position after another conversion must not hide the %p. In the last
    // format 1 goes to %d and the table to %p; in the others %p meets the number 1 and is refused
    // all the same.
    for (const char* format : {"%p", "%10p", "%-p", "x=%d %p"}) {
        SCOPED_TRACE(format);
        auto result = RunModule(*domain, std::string("return string.format('") + format + "', 1, {})");
        ASSERT_FALSE(result);
        EXPECT_THAT(result.error().message, HasSubstr("addresses are not available"));
    }
    std::string printed;
    // Printing and the host's own ToText also turn values into text, so their output is held to
    // the same pattern.
    domain->onPrint = [&printed](std::string_view s) { printed += s; };
    ASSERT_TRUE(RunModule(*domain, "print(print, {}, coroutine.running(), Redizad.Probe.Make(1))"));
    EXPECT_THAT(printed, Not(kLooksLikeAddress));
    EXPECT_THAT(domain->ToText(domain->GetValue("print")), Not(kLooksLikeAddress));
}

TEST(Sandbox, BinaryChunksAreRefusedEvenWhenAskedFor) {
    auto domain = MakeDomain();
    // Tries three ways in: the default mode, an explicit 'b', and a reader function with mode
    // 'bt'. The reader gives the first four bytes, Lua's binary signature, apart from the rest, so
    // the check must also work on a chunk that arrives in pieces. All three loads must return nil,
    // and their messages are joined into one text.
    auto result = RunModule(*domain,
                      "local bytes = string.dump(function() return 1 end)\n"
                      "local f1, e1 = load(bytes)\n"
                      "local f2, e2 = load(bytes, 'x', 'b')\n"
                      "local parts = {bytes:sub(1, 4), bytes:sub(5)}\n"
                      "local f3, e3 = load(function() return table.remove(parts, 1) end, 'x', 'bt')\n"
                      "return f1 == nil and f2 == nil and f3 == nil and e1 .. '|' .. e2 .. '|' .. e3");
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_THAT(result->AsText().value_or(""), HasSubstr("attempt to load a binary chunk (mode is 't')"));
    // Source text still has to load, or the refusals above would also be met by a load that always
    // fails.
    auto text = RunModule(*domain, "return load('return 40 + 2')()");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->AsInteger(), 42);
}

TEST(Sandbox, OnlyHarmlessCollectorOptions) {
    auto domain = MakeDomain();
    // These options run a collection or report on the collector; the ones in the next loop would
    // stop it or change how it works.
    for (const char* option : {"", "'collect'", "'count'", "'step', 0", "'isrunning'"}) {
        SCOPED_TRACE(option);
        auto result = RunModule(*domain, std::string("collectgarbage(") + option + ") return true");
        EXPECT_TRUE(result) << result.error().message;
    }
    for (const char* option : {"stop", "restart", "generational", "incremental", "setpause", "setstepmul"}) {
        SCOPED_TRACE(option);
        auto result = RunModule(*domain, std::string("return collectgarbage('") + option + "')");
        ASSERT_FALSE(result);
        EXPECT_THAT(result.error().message, HasSubstr("is not available"));
    }
    // Shows that the refused 'stop' had no effect.
    auto running = RunModule(*domain, "return collectgarbage('isrunning')");
    ASSERT_TRUE(running);
    EXPECT_EQ(running->AsBool(), true);
}

TEST(Sandbox, ClosedLibrariesCannotBeReopened) {
    // The reader runs inside load, so level 2 of the stack is load itself. It records what
    // debug.getinfo gives for that level once, at its first call, and false means no function was
    // handed out. The final expression accepts either no debug table at all or one that lacks the
    // listed functions and yields no upvalues of load and string.format.
    const char* kAbsent =
        // A load reader looks at the function calling it: the unrestricted load.
        "local seen\n"
        "load(function() if seen == nil then seen = debug and debug.getinfo(2, 'f').func or false end end)\n"
        "return io == nil and package == nil and require == nil and dofile == nil and loadfile == nil\n"
        "  and os.execute == nil and os.getenv == nil and os.exit == nil and os.remove == nil\n"
        "  and os.rename == nil and os.tmpname == nil and load('return io')() == nil\n"
        "  and (debug == nil or (debug.sethook == nil and debug.setmetatable == nil and debug.getmetatable == nil\n"
        "       and debug.getregistry == nil and debug.setupvalue == nil and debug.upvaluejoin == nil\n"
        "       and debug.setuservalue == nil and debug.setlocal == nil and debug.traceback ~= nil\n"
        "       and debug.getupvalue(load, 1) == nil and debug.getupvalue(string.format, 1) == nil\n"
        "       and seen == false))";
    // Both builds run the same chunk and differ only in whether debug exists, so a test build must
    // not open anything else on the list.
    for (bool testBuild : {false, true}) {
        SCOPED_TRACE(testBuild ? "test build" : "release build");
        auto domain = MakeDomain(DomainOptions{.testBuild = testBuild});
        auto result = RunModule(*domain, kAbsent);
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(result->AsBool(), true);
        auto debug = RunModule(*domain, "return debug ~= nil");
        ASSERT_TRUE(debug);
        EXPECT_EQ(debug->AsBool(), testBuild);
    }
}

// --- limits ---

using Clock = std::chrono::steady_clock;
// Short enough to keep the tests quick; the first loop route expects this number in its message,
// so the two must change together.
constexpr auto kLimit = std::chrono::milliseconds(50);

TEST(Sandbox, EveryKindOfEndlessLoopIsStoppedAtTheDeadline) {
    // Several routes catch the error or loop again in the handler. A deadline that raised one
    // ordinary error would be swallowed by pcall, so the call must go on failing until it has left
    // the module's code.
    const Route loops[] = {
        {"plain loop", "while true do end", "time limit of 50 ms"},
        {"loop swallowing the error", "while true do pcall(function() while true do end end) end", "time limit"},
        {"error handler that loops", "while true do xpcall(function() while true do end end, function() while true do end end) end",
         "time limit"},
        {"loop inside a coroutine", "local co = coroutine.wrap(function() while true do end end) co()", "time limit"},
        {"loop in a comparator", "local t = {3, 1, 2} table.sort(t, function(a, b) while true do end end)", "time limit"},
        {"loop in __tostring", "return tostring(setmetatable({}, {__tostring = function() while true do end end}))",
         "time limit"},
    };
    auto domain = MakeDomain(DomainOptions{.callTimeLimit = kLimit});
    for (const auto& l : loops) {
        SCOPED_TRACE(l.what);
        const auto started = Clock::now();
        auto result = RunModule(*domain, l.code);
        ASSERT_FALSE(result);
        EXPECT_THAT(result.error().message, HasSubstr(l.error));
        // The bound is a hundred times the limit, leaving room for a slow machine while still
        // catching a call that runs on.
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
    }
    // The domain goes on, with a fresh deadline for the next call.
    auto after = RunModule(*domain, "local n = 0 for i = 1, 1000 do n = n + i end return n");
    ASSERT_TRUE(after) << after.error().message;
    // The sum 1 to 1000 is 1000 * 1001 / 2 = 500500, so the loop ran to its end.
    EXPECT_EQ(after->AsInteger(), 500500);
}

TEST(Sandbox, AResumedCoroutineHasItsOwnDeadline) {
    auto domain = MakeDomain(DomainOptions{.callTimeLimit = kLimit});
    LoadSource(*domain, "Co.lua", "function Spin() coroutine.yield(1) while true do end end");
    auto co = domain->CreateCoroutine(*domain->FindStaticMethod("_G", "Spin", 0));
    ASSERT_TRUE(co);
    // The first resume stops at the yield, well inside the limit. The second enters the endless
    // loop, so the deadline has to apply to a resume as it does to Invoke.
    EXPECT_EQ(co->Resume().status, ResumeResult::Status::Yielded);
    auto last = co->Resume();
    EXPECT_EQ(last.status, ResumeResult::Status::Failed);
    EXPECT_THAT(last.error.message, HasSubstr("time limit"));
}

TEST(Sandbox, AnErrorSaysWhetherTheDeadlineEndedTheCall) {
    auto domain = MakeDomain(DomainOptions{.callTimeLimit = kLimit});
    // Pairs calls ended by the deadline with calls that fail for other reasons. The memory case
    // asks for a string of 1 << 40 bytes, 1 TiB, which fails on size and not on time.
    const struct {
        const char* what;
        const char* code;
        bool timedOut;
    } cases[] = {
        {"endless loop", "while true do end", true},
        {"loop that swallows errors", "while true do pcall(function() while true do end end) end", true},
        {"plain error", "error('boom')", false},
        {"memory error", "return string.rep('x', 1 << 40)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = RunModule(*domain, c.code);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().timedOut, c.timedOut) << result.error().message;
    }
    LoadSource(*domain, "CoSpin.lua", "function CoSpin() coroutine.yield(1) while true do end end");
    auto co = domain->CreateCoroutine(*domain->FindStaticMethod("_G", "CoSpin", 0));
    ASSERT_TRUE(co);
    // A resume that yields has no failure to report, so its flag must read false.
    EXPECT_FALSE(co->Resume().error.timedOut);
    EXPECT_TRUE(co->Resume().error.timedOut);
}

// One frame's deliveries share one deadline: however many calls, they take one time limit in all.
TEST(Sandbox, CallsUnderASharedDeadlineTakeOneTimeLimitInAll) {
    auto domain = MakeDomain(DomainOptions{.callTimeLimit = kLimit});
    LoadSource(*domain, "Work.lua",
               "function Work() local n = 0 for i = 1, 20000 do n = n + i end return n end\n"
               "function Spin() while true do end end\n");
    // Both functions are looked up once and the handles reused, inside and outside the shared
    // scope.
    const auto work = *domain->FindStaticMethod("_G", "Work", 0);
    const auto spin = *domain->FindStaticMethod("_G", "Spin", 0);
    {
        // Each call alone is far below the limit; their run is not.
        SharedDeadline shared(*domain);
        int calls = 0;
        bool failed = false;
        // There are two ways out: the deadline passes between two calls and Expired sees it, or it
        // passes during a call, which then fails as timed out. Timing decides which, so the test
        // accepts both. The cap on calls ends the loop if the deadline never takes effect.
        while (!shared.Expired() && calls < 100000000) {
            ++calls;
            if (auto r = domain->Invoke(work, {}); !r) {
                failed = true;
                EXPECT_TRUE(r.error().timedOut) << r.error().message;
                break;
            }
        }
        EXPECT_TRUE(failed || shared.Expired()) << calls << " calls never reached the shared deadline";
    }
    {
        SharedDeadline shared(*domain);
        // Spin uses up the whole shared limit. Work, which succeeds on its own below, must then
        // fail because no time is left for it.
        auto first = domain->Invoke(spin, {});
        ASSERT_FALSE(first);
        EXPECT_TRUE(first.error().timedOut);
        EXPECT_TRUE(shared.Expired());
        auto next = domain->Invoke(work, {});
        ASSERT_FALSE(next) << "a call after the shared deadline fails";
        EXPECT_TRUE(next.error().timedOut);
    }
    // Outside the scope each call has its own deadline again.
    auto after = domain->Invoke(work, {});
    ASSERT_TRUE(after) << after.error().message;
    // The sum 1 to 20000 is 20000 * 20001 / 2 = 200010000.
    EXPECT_EQ(after->AsInteger(), 200010000);
}

TEST(Sandbox, ModuleFinalizersAreRefused) {
    // Lua runs finalizers with hooks off: a looping one could never be stopped.
    auto domain = MakeDomain(DomainOptions{.callTimeLimit = kLimit});
    // The refusal comes from setmetatable itself, before any object carries the finalizer, so
    // nothing is left for the collector to run.
    auto result = RunModule(*domain, "setmetatable({}, {__gc = function() while true do end end})");
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error().message, HasSubstr("__gc metamethods are not available"));
    // Other metamethods must go on working: x is missing from the empty table and is found through
    // __index.
    auto plain = RunModule(*domain, "local mt = {__index = {x = 1}} return setmetatable({}, mt).x");
    ASSERT_TRUE(plain) << plain.error().message;
    EXPECT_EQ(plain->AsInteger(), 1);
}

TEST(Sandbox, MemoryPastTheBudgetFailsAsAMemoryError) {
    // 32u << 20 is 33554432 bytes, or 32 MiB, the figure the messages below quote.
    auto domain = MakeDomain(DomainOptions{.memoryLimitBytes = 32u << 20});
    // The first route asks for 1 GiB in one piece, 32 times the budget; the second reaches the
    // limit through small allocations. In the third a pcall swallows the first failure, and the
    // second attempt has to fail again.
    const Route hogs[] = {
        {"one huge string", "return #string.rep('x', 1 << 30)", "memory limit of 32 MiB"},
        {"many small tables", "local t = {} for i = 1, 1e9 do t[i] = {i} end", "memory limit of 32 MiB"},
        {"caught and retried", "local ok = pcall(string.rep, 'x', 1 << 30) return #string.rep('x', 1 << 30)",
         "memory limit"},
    };
    for (const auto& h : hogs) ExpectRoute(*domain, h);
    // Memory the module keeps stays counted; the host's own calls still succeed, the module's fail.
    LoadSource(*domain, "Hoard.lua",
               "function Hoard() hoard = {} return pcall(function() for i = 1, 1e9 do hoard[i] = {i} end end) end\n"
               "function Use() local t = {} for i = 1, 1e6 do t[i] = {} end end\n"
               "function Free() hoard = nil collectgarbage() return #string.rep('x', 1 << 20) end\n");
    // Looks up a global function by name and runs it in the same domain, so what one call leaves
    // in memory counts against the next.
    auto call = [&domain](const char* name) { return domain->Invoke(*domain->FindStaticMethod("_G", name, 0), {}); };
    auto kept = call("Hoard");
    ASSERT_TRUE(kept) << kept.error().message;
    // Hoard catches its own memory error, so the call succeeds and returns pcall's false. The
    // tables stay reachable through the global hoard, and the budget stays nearly used up.
    EXPECT_EQ(kept->AsBool(), false);
    EXPECT_TRUE(domain->SetValue("Redizad.Host.Text", Value(std::string(4096, 'h'))));
    // Use needs a million new tables and has to fail while the hoard is still held.
    EXPECT_FALSE(call("Use"));
    auto freed = call("Free");
    ASSERT_TRUE(freed) << freed.error().message;
    // Once the hoard is dropped and collected there is room for a 1 MiB string, 1048576 bytes, so
    // the budget counts memory in use and not all memory ever requested.
    EXPECT_EQ(freed->AsInteger(), 1 << 20);
}

}  // namespace

namespace {

TEST(Sandbox, DebugLineTableOfAStrippedFunctionIsRefused) {
    // Lua 5.4.4 dereferences null line information for "L" on a stripped vararg function.
    const auto m = Compile({{"Strip.lua", "function Probe(...) return debug.getinfo(1, 'L') end"}});
    // The debug table exists only in a test build. The image is loaded without its symbols, which
    // is what leaves Probe without line information.
    Domain domain(DomainOptions{.testBuild = true});
    ASSERT_TRUE(domain.LoadModule(m.image));
    auto result = domain.Invoke(*domain.FindStaticMethod("_G", "Probe", 0), {});
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error().message, HasSubstr("option 'L' is not available"));
}

// Symbols whose debug information Lua's loader would trust to write past its arrays are refused
// before any chunk is handed to Lua.
TEST(Sandbox, SymbolsWithInconsistentDebugInformationAreNeverLoaded) {
    const auto m = Compile({{"Names.lua", "ran = true"}});
    auto symbols = detail::ParseSymbols(m.symbols);
    ASSERT_TRUE(symbols);
    // A reference into the parsed symbols, so the edits below change the chunk that WriteSymbols
    // writes out.
    auto& code = symbols->chunks[0].code;
    // The main function ends with its upvalue names: one, "_ENV". Claim forty.
    const std::vector<std::uint8_t> tail = {0x81, 0x85, '_', 'E', 'N', 'V'};
    // Confirms the expected ending before it is cut off, so a change in the chunk format fails
    // here and not as a puzzling result further down.
    ASSERT_TRUE(std::equal(tail.begin(), tail.end(), code.end() - 6));
    code.resize(code.size() - 6);
    // Writes the count as the original 0x81 did, with the high bit set and the number below it:
    // 0x80 | 40 is 0xA8.
    code.push_back(0x80 | 40);
    // Starting at begin() + 1 skips the count byte, so each round adds one five-byte name. The six
    // bytes removed become 1 + 40 * 5 = 201, a list that agrees with its own count but not with
    // the function.
    for (int i = 0; i < 40; ++i) code.insert(code.end(), tail.begin() + 1, tail.end());
    // The image's real hash goes into the file, so the refusal has to come from the altered chunk
    // and not from a file made for another image.
    const auto forged = detail::WriteSymbols(detail::Sha256(m.image), symbols->chunks);
    Domain domain;
    auto status = domain.LoadModule(m.image, forged);
    ASSERT_FALSE(status);
    EXPECT_THAT(status.error().message, HasSubstr("symbol file does not match module chunk Names.lua"));
    // The chunk's only statement sets ran, so nil shows that it was not executed.
    EXPECT_TRUE(domain.GetValue("ran").IsNil());
}

}  // namespace
