// The module's bound functions called with hostile arguments from Lua. Each input gets an engine and
// a module domain of its own, registered as the module host registers it (the host's helpers, Json,
// the component adaptor, value types, Wait, the delegate conversions and the generated bindings),
// with MainHostObject carrying the analyzers and the SDK orchestrator. Every function reachable from
// the module's globals (the standard libraries left out) is listed once, in name order; the input
// then becomes a Lua chunk, loaded the way module code is loaded, that calls those functions one
// after another, each in a protected call, with arguments chosen by the input: nil, huge numbers,
// NaN, long and malformed texts, empty, deep, cyclic and booby-trapped tables, functions that fail,
// values earlier calls returned (so methods meet instances of their own type), names of component
// types and of bound functions, and listeners that call a bound function themselves. A few frames,
// then two long ones, run, so listeners, callbacks, tasks and overdue reports the calls started go
// off. With RZFUZZ_SHOW set, the chunk is printed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/FreshShell.h"
#include "fuzz/FuzzSupport.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/interpreter/ModuleCompiler.h"
#include "shell/hotfix_host/AsyncStateMachineAdaptor.h"
#include "shell/hotfix_host/GeneratedBindings.h"
#include "shell/hotfix_host/HotfixEnterpoint.h"
#include "shell/hotfix_host/ManualHostBinding.h"
#include "shell/hotfix_host/ModuleHandles.h"
#include "shell/net/ActionStepAnalyzer.h"
#include "shell/net/WebRequestAnalyzer.h"
#include "shell/sdk/SDKInstance.h"

namespace {

namespace interp = platform::interp;

constexpr int kMaxCalls = 32;

// Lists, as one text of lines, the dotted names of the functions reachable from the globals.
const char* const kListFunctions = R"lua(
local skip = {_G = true, string = true, table = true, math = true, coroutine = true, utf8 = true, os = true,
              debug = true, FuzzHost = true, FuzzFunctionNames = true}
-- The base library's own functions.
for _, k in ipairs({"assert", "collectgarbage", "error", "getmetatable", "ipairs", "load", "next", "pairs", "pcall",
                    "print", "rawequal", "rawget", "rawlen", "rawset", "select", "setmetatable", "tonumber",
                    "tostring", "type", "xpcall", "warn", "dofile", "loadfile", "require"}) do skip[k] = true end
local names, seen = {}, {}
local function walk(t, prefix, depth)
  if seen[t] or depth > 6 then return end
  seen[t] = true
  local keys = {}
  for k in pairs(t) do if type(k) == "string" then keys[#keys + 1] = k end end
  table.sort(keys)
  for _, k in ipairs(keys) do
    local v = rawget(t, k)
    local name = prefix == "" and k or prefix .. "." .. k
    if prefix == "" and skip[k] then
    elseif type(v) == "function" then names[#names + 1] = name
    elseif type(v) == "table" and not (prefix == "" and skip[k]) then walk(v, name, depth + 1) end
  end
end
walk(_G, "", 0)
FuzzFunctionNames = table.concat(names, "\n")
)lua";

// What every generated chunk starts with: the look-up by dotted name and the hostile values.
const char* const kPrelude = R"lua(
local function get(path)
  local v = _G
  for part in string.gmatch(path, "[^.]+") do v = v[part] end
  return v
end
local pool = {FuzzHost}
local function deep(n)
  local t = {}
  for _ = 1, n do t = {t} end
  return t
end
local cyclic = {}
cyclic.self = cyclic
cyclic[1] = cyclic
local trap = setmetatable({}, {
  __index = function() error("trap index") end, __newindex = function() error("trap newindex") end,
  __tostring = function() error("trap tostring") end, __len = function() error("trap len") end,
  __eq = function() error("trap eq") end, __lt = function() error("trap lt") end,
  __concat = function() error("trap concat") end, __call = function() error("trap call") end,
  __pairs = function() error("trap pairs") end, __name = "Redizad.SDKInstance"})
local many = {}
for i = 1, 20000 do many[i] = i end
local long = string.rep("L", 1 << 20)
local function call(path, ...)
  local ok, f = pcall(get, path)
  if not ok then return end
  local r = table.pack(pcall(f, ...))
  for i = 2, r.n do
    if r[i] ~= nil and #pool < 64 then pool[#pool + 1] = r[i] end
  end
end
local function from(i) return pool[(i % #pool) + 1] end
)lua";

struct Names {
    std::vector<std::string> functions;
    std::vector<std::string> componentTypes;
};

std::string Call(rzfuzz::ByteReader& in, const Names& names, int level);

// One argument as Lua text; at `level` 0 it may be a listener that itself calls a bound function.
std::string Argument(rzfuzz::ByteReader& in, const Names& names, int level) {
    const std::uint8_t kind = in.Byte();
    switch (kind % 47) {
        case 0: return "nil";
        case 1: return "true";
        case 2: return "false";
        case 3: return "0";
        case 4: return "-1";
        case 5: return "1";
        case 6: return "math.maxinteger";
        case 7: return "math.mininteger";
        case 8: return "2^53";
        case 9: return "1e308";
        case 10: return "-1e308";
        case 11: return "1/0";
        case 12: return "-1/0";
        case 13: return "0/0";
        case 14: return "0.5";
        case 15: return "-0.0";
        case 16: return "2147483648";
        case 17: return "-2147483649";
        case 18: return "\"\"";
        case 19: return "long";
        case 20: return "string.rep(\"\\0\\255\", 4096)";
        case 21: return "\"\\xff\\xfe\\xc0\\x80 not UTF-8\"";
        case 22: return "\"../../outside\"";
        case 23: return "\"ws://127.0.0.1:9/socket\"";
        case 24: return "\"http://127.0.0.1:9/x\"";
        case 25: return "\"{\\\"a\\\": [1, {\\\"b\\\": \"";
        case 26: return "string.rep(\"[\", 100000)";
        case 27: return "{}";
        case 28: return "{1, 2, 3}";
        case 29: return "{a = 1, [true] = {}, [1.5] = \"x\"}";
        case 30: return "deep(300)";
        case 31: return "cyclic";
        case 32: return "trap";
        case 33: return "many";
        case 34: return "function() end";
        case 35: return "function() error(\"listener fails\") end";
        case 36: return "function(...) return ... end";
        case 37: return "coroutine.create(function() end)";
        case 38: return "FuzzHost";
        case 39: return "string.rep(\"x\", " + std::to_string(in.U16()) + ")";
        case 40: return std::to_string(static_cast<std::int16_t>(in.U16()));
        case 41: {
            // A short text of the input's bytes, escaped.
            std::ostringstream text;
            text << '"';
            for (unsigned char c : in.Bytes(24)) text << "\\" << static_cast<int>(c);
            text << '"';
            return text.str();
        }
        case 42: return "\"" + names.componentTypes[in.Pick(names.componentTypes.size())] + "\"";
        case 43: return "\"" + names.functions[in.Pick(names.functions.size())] + "\"";
        case 44:
            // A listener that calls back into the shell while the shell is calling it.
            if (level == 0) return "function(...) " + Call(in, names, level + 1) + " end";
            return "function(...) return ... end";
        default: return "from(" + std::to_string(in.Byte()) + ")";
    }
}

std::string Call(rzfuzz::ByteReader& in, const Names& names, int level) {
    std::string text = "call(\"" + names.functions[in.Pick(names.functions.size())] + "\"";
    for (int a = 0, n = in.Byte() % 6; a < n; ++a) text += ", " + Argument(in, names, level);
    return text + ")";
}

std::string Chunk(rzfuzz::ByteReader& in, const Names& names) {
    std::string text = kPrelude;
    for (int i = 0; i < kMaxCalls && !in.Empty(); ++i) text += Call(in, names, 0) + "\n";
    return text;
}

std::shared_ptr<Redizad::ModuleRuntime> RegisteredRuntime(platform::SceneObject& host) {
    auto rt = Redizad::ModuleRuntime::Create(interp::DomainOptions{
        .compileFlags = 4, .testBuild = false, .memoryLimitBytes = std::size_t{256} << 20, .callTimeLimit = std::chrono::milliseconds(2000)});
    Redizad::HotfixEnterpoint::appdomain = rt;
    Redizad::HotfixEnterpoint::AttachQueue(rt);
    Redizad::ManualHostBinding::Register(*rt);
    (void)rt->Domain().SetValue("Json", rt->HelperValue("Json"));
    Redizad::AsyncStateMachineAdaptor::Register(*rt);
    (void)rt->Domain().RegisterValueTypes();
    (void)rt->Domain().SetValue("Wait", rt->HelperValue("Wait"));
    Redizad::ManualDelegateRegister::Register(*rt);
    Redizad::GeneratedBindings::Register(*rt);
    (void)rt->Domain().SetValue("FuzzHost", interp::Value::Object(Redizad::SceneObjectHandle{&host}));
    return rt;
}

bool Load(interp::Domain& domain, const std::string& text) {
    const auto compiled = interp::CompileModule({{"Fuzz.lua", text}});
    if (!compiled) return false;
    const auto loaded = domain.LoadModule(compiled->image);
    if (!loaded && std::getenv("RZFUZZ_SHOW")) std::fprintf(stderr, "load: %s\n", loaded.error().message.c_str());
    return loaded.has_value();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Names names;
    rzfuzz::FreshShell shell;
    platform::Engine& engine = shell.Engine();
    // MainHostObject as the first scene and the selector leave it.
    platform::SceneObject* host = engine.CreateObject("MainHostObject");
    host->AddComponent<Redizad::NetWork::WebRequestAnalyzer>();
    host->AddComponent<Redizad::NetWork::ActionStepAnalyzer>();
    host->AddComponent<Redizad::SDKInstance>();
    auto rt = RegisteredRuntime(*host);
    if (names.functions.empty()) {
        if (!Load(rt->Domain(), kListFunctions)) std::abort();
        names.functions = Lines(rt->Domain().GetValue("FuzzFunctionNames").AsText().value_or(""));
        names.componentTypes = platform::ComponentRegistry::Names();
        if (names.functions.empty()) std::abort();
    }
    rzfuzz::ByteReader in(data, size);
    const std::string chunk = Chunk(in, names);
    if (std::getenv("RZFUZZ_SHOW")) std::fprintf(stderr, "%zu functions\n%s\n", names.functions.size(), chunk.c_str());
    (void)Load(rt->Domain(), chunk);
    // Frames, then long ones: what the calls started (tasks, listeners, overdue reports) goes off.
    engine.RunFrames(4);
    engine.Step(2.0f);
    engine.Step(30.0f);
    engine.RunFrames(2);
    Redizad::HotfixEnterpoint::appdomain.reset();
    rt->Dispose();
    engine.RunFrames(1);
    return 0;
}
