#include "shell/hotfix_host/ModuleRuntime.h"

#include "platform/core/Utf8.h"
#include "platform/engine/Log.h"
#include "shell/diagnostics/VersionScreenLogPrinter.h"
#include "shell/update/BriefText.h"

namespace Redizad {
namespace {

using platform::Log;

// The host's helpers, written in the module's own language so that they work on module objects the
// way module code does. Loaded as text; they capture the library functions they use.
constexpr const char* kHelpers = R"lua(
local setmetatable, getmetatable, rawequal, rawget, rawset = setmetatable, getmetatable, rawequal, rawget, rawset
local type, tostring, pairs, ipairs, format = type, tostring, pairs, ipairs, string.format
local H = {}

-- A module object of class T with its fields at their defaults: no constructor runs.
function H.new(T)
    if rawget(T, "__index") == nil then rawset(T, "__index", T) end
    return setmetatable({}, T)
end

-- The hook `name` of a module object, inherited ones included; nil when absent or not a function.
function H.method(obj, name)
    local f = obj[name]
    if type(f) == "function" then return f end
    return nil
end

-- The object's own text form when its class defines one, otherwise the class's full name.
function H.describe(obj, typeName)
    local mt = getmetatable(obj)
    if type(mt) == "table" and mt.__tostring ~= nil then return tostring(obj) end
    return typeName
end

function H.attach(obj, component, sceneObject)
    rawset(obj, "component", component)
    rawset(obj, "sceneObject", sceneObject)
end

-- A stable id of a value while it lives (hexadecimal text); addresses are not offered to Lua.
local ids, lastId = setmetatable({}, {__mode = "k"}), 0
function H.identity(f)
    local id = ids[f]
    if id == nil then
        lastId = lastId + 1
        id = lastId
        ids[f] = id
    end
    return format("%x", id)
end

-- The dotted name under which a module class is reachable from the globals ("Hotfix.GameDirector").
local function find(t, target, prefix, depth, seen)
    if depth > 6 or seen[t] then return nil end
    seen[t] = true
    for k, v in pairs(t) do
        if type(k) == "string" and type(v) == "table" then
            local name = prefix == "" and k or (prefix .. "." .. k)
            if rawequal(v, target) then return name end
            local found = find(v, target, name, depth + 1, seen)
            if found then return found end
        end
    end
    return nil
end
function H.nameOf(T)
    local own = rawget(T, "__name")
    if type(own) == "string" then return own end
    return find(_G, T, "", 1, {}) or "module object"
end

-- The waits a module coroutine yields; what they mean is the frame loop's business.
H.Wait = {
    NextFrame = function() return {kind = "nextFrame"} end,
    EndOfFrame = function() return {kind = "endOfFrame"} end,
    Seconds = function(s) return {kind = "seconds", value = s} end,
    RealSeconds = function(s) return {kind = "realSeconds", value = s} end,
    Until = function(f) return {kind = "until", value = f} end,
    -- Any request object with IsDone(): resumes the frame after it is done.
    Request = function(r) return {kind = "until", value = function() return r:IsDone() end} end,
}
-- Module awaits are coroutine yields inside a coroutine task.
H.Async = {
    Await = function(w) return coroutine.yield(w) end,
    Start = function(component, f) return component:StartCoroutine(f) end,
}

-- JSON for the module: Decode(text) -> value or nil, message; Encode(value) -> compact text.
local Json = {}
local function skip(s, i) return s:find("[^ \t\r\n]", i) or #s + 1 end
local escapes = {['"'] = '"', ['\\'] = '\\', ['/'] = '/', b = '\b', f = '\f', n = '\n', r = '\r', t = '\t'}
local function decodeString(s, i)
    local out, j = {}, i + 1
    while true do
        local c = s:sub(j, j)
        if c == "" then error("unterminated string", 0) end
        if c == '"' then return table.concat(out), j + 1 end
        if c == "\\" then
            local e = s:sub(j + 1, j + 1)
            if e == "u" then
                local code = tonumber(s:sub(j + 2, j + 5), 16)
                if not code then error("bad \\u escape at " .. j, 0) end
                if code >= 0xD800 and code <= 0xDBFF and s:sub(j + 6, j + 7) == "\\u" then
                    local low = tonumber(s:sub(j + 8, j + 11), 16)
                    if low and low >= 0xDC00 and low <= 0xDFFF then
                        code = 0x10000 + (code - 0xD800) * 0x400 + (low - 0xDC00)
                        j = j + 6
                    end
                end
                out[#out + 1] = utf8.char(code)
                j = j + 6
            else
                local r = escapes[e]
                if not r then error("bad escape at " .. j, 0) end
                out[#out + 1] = r
                j = j + 2
            end
        else
            local k = s:find('["\\]', j) or (#s + 1)
            out[#out + 1] = s:sub(j, k - 1)
            j = k
        end
    end
end
local decodeValue
function decodeValue(s, i)
    i = skip(s, i)
    local c = s:sub(i, i)
    if c == "{" then
        local t = {}
        i = skip(s, i + 1)
        if s:sub(i, i) == "}" then return t, i + 1 end
        while true do
            if s:sub(i, i) ~= '"' then error("key expected at " .. i, 0) end
            local k
            k, i = decodeString(s, i)
            i = skip(s, i)
            if s:sub(i, i) ~= ":" then error("':' expected at " .. i, 0) end
            local v
            v, i = decodeValue(s, i + 1)
            t[k] = v
            i = skip(s, i)
            local d = s:sub(i, i)
            if d == "}" then return t, i + 1 end
            if d ~= "," then error("',' expected at " .. i, 0) end
            i = skip(s, i + 1)
        end
    elseif c == "[" then
        local t, n = {}, 0
        i = skip(s, i + 1)
        if s:sub(i, i) == "]" then return t, i + 1 end
        while true do
            local v
            v, i = decodeValue(s, i)
            n = n + 1
            t[n] = v
            i = skip(s, i)
            local d = s:sub(i, i)
            if d == "]" then return t, i + 1 end
            if d ~= "," then error("',' expected at " .. i, 0) end
            i = i + 1
        end
    elseif c == '"' then
        return decodeString(s, i)
    elseif s:sub(i, i + 3) == "true" then
        return true, i + 4
    elseif s:sub(i, i + 4) == "false" then
        return false, i + 5
    elseif s:sub(i, i + 3) == "null" then
        return nil, i + 4
    end
    local num = s:match("^-?%d+%.?%d*[eE]?[-+]?%d*", i)
    local v = num and tonumber(num)
    if v == nil then error("unexpected character at " .. i, 0) end
    return v, i + #num
end
function Json.Decode(s)
    if type(s) ~= "string" then return nil, "text expected" end
    local ok, v, i = pcall(decodeValue, s, 1)
    if not ok then return nil, v end
    if skip(s, i) <= #s then return nil, "trailing characters at " .. i end
    return v
end
local function encodeString(v)
    return '"' .. (v:gsub('[%c"\\]', function(ch)
        local m = {['"'] = '\\"', ['\\'] = '\\\\', ['\n'] = '\\n', ['\r'] = '\\r', ['\t'] = '\\t'}
        return m[ch] or format("\\u%04x", ch:byte())
    end)) .. '"'
end
local function encode(v, out)
    local t = type(v)
    if v == nil then out[#out + 1] = "null"
    elseif t == "boolean" then out[#out + 1] = v and "true" or "false"
    elseif t == "number" then out[#out + 1] = (math.type(v) == "integer") and tostring(v) or format("%.17g", v)
    elseif t == "string" then out[#out + 1] = encodeString(v)
    elseif t == "table" then
        if rawget(v, 1) ~= nil then
            out[#out + 1] = "["
            for i = 1, #v do
                if i > 1 then out[#out + 1] = "," end
                encode(v[i], out)
            end
            out[#out + 1] = "]"
        else
            local keys = {}
            for k in pairs(v) do keys[#keys + 1] = tostring(k) end
            table.sort(keys)
            out[#out + 1] = "{"
            for n, k in ipairs(keys) do
                if n > 1 then out[#out + 1] = "," end
                out[#out + 1] = encodeString(k) .. ":"
                encode(v[k], out)
            end
            out[#out + 1] = "}"
        end
    else
        out[#out + 1] = encodeString(tostring(v))
    end
end
function Json.Encode(v)
    local out = {}
    encode(v, out)
    return table.concat(out)
end
H.Json = Json
return H
)lua";

}  // namespace

std::shared_ptr<ModuleRuntime> ModuleRuntime::Create(interp::DomainOptions options) {
    std::shared_ptr<ModuleRuntime> rt(new ModuleRuntime());
    rt->domain = std::make_unique<interp::Domain>(options);
    rt->domain->onCallbackError = [](const interp::Error& e) { LogError("module callback failed", e); };
    rt->domain->onPrint = [](std::string_view text) { Log::Info(BriefText(text)); };
    return rt;
}

std::string ModuleRuntime::ObjectLimitText(const std::string& call) const {
    return call + ": the module's live scene objects and components are at their limit of " +
           std::to_string(objects.Limit()) + " (destroyed ones give their place back at the end of the frame)";
}

std::string ModuleRuntime::ModuleLogLine(std::string_view text, std::string_view trace) {
    return BriefText(text) + "\n" + BriefText(trace);
}

ModuleRuntime::~ModuleRuntime() { Dispose(); }

// The destructor runs this again after an explicit call, so each step has to bear repeating. The
// Domain object itself stays allocated until the runtime is destroyed, so a reference from
// Domain() still points to an object, though a disposed one.
void ModuleRuntime::Dispose() {
    // The reference points into the interpreter, so it is released before the domain shuts down.
    helpers = interp::Ref();
    if (domain) domain->Dispose();
}

void ModuleRuntime::LogError(const std::string& what, const interp::Error& error) {
    // The message is the module's own text (error(...)): cut like its log lines.
    std::string line = what + ": " + BriefText(error.message);
    if (!error.stackTrace.empty()) line += "\n" + BriefText(error.stackTrace);
    Log::Error(line);
    // In a test build the error's first line (with the module's file and line) also fades in on the
    // screen, so the author sees it without opening the log viewer.
    if (errorsOnScreen) {
        const std::string_view message = error.message;
        const std::string head(platform::Utf8PrefixBytes(message.substr(0, message.find('\n')), kScreenErrorBytes));
        DEVPLOPING::VersionScreenLogPrinter::Log(what + ": " + head + (head.size() < message.size() ? "…" : ""));
    }
}

// Works in three steps, each needing the one before: fetch the module's `load`, compile the text
// with it, run the compiled chunk. `helpers` is assigned only at the end, so a failure leaves it
// as it was.
bool ModuleRuntime::InstallHelpers() {
    if (!IsAlive()) return false;
    // This is the global as the module left it; if it is nil or otherwise no reference, the
    // helpers cannot be compiled.
    auto load = domain->GetValue("load").AsRef();
    if (!load) {
        Log::Error("HotfixEnterpoint: the module removed the text loader; module components stay inert");
        return false;
    }
    // The second argument is the chunk name. Lua shows a name that starts with "=" without that
    // sign, so errors and traces from the helpers carry "(host)".
    auto chunk = domain->Invoke(*load, {interp::Value(kHelpers), interp::Value("=(host)")});
    // Lua's `load` reports a syntax error by returning nil and a message, not by raising. A call
    // that succeeded can therefore still carry no function, and both cases end as an empty `fn`.
    std::optional<interp::Ref> fn = chunk ? chunk->AsRef() : std::nullopt;
    if (!fn) {
        Log::Error("HotfixEnterpoint: the host helpers do not compile");
        return false;
    }
    // Running the chunk executes its top level, which copies functions such as `type`, `pairs` and
    // `rawget` into locals. A module that later replaces those globals does not change what the
    // helpers use in their place.
    auto made = domain->Invoke(*fn, {});
    if (!made || !made->AsRef()) {
        // Only a chunk that raised has an error to log; one that returned something other than a
        // reference just gives false.
        if (!made) LogError("HotfixEnterpoint: the host helpers failed", made.error());
        return false;
    }
    helpers = *made->AsRef();
    return true;
}

// Nil has several meanings: no helpers, no such helper, a failed call, or a helper that itself
// returned nil, as `method` does for an absent hook. Only the failed call leaves a log line.
interp::Value ModuleRuntime::Helper(const char* name, const std::vector<interp::Value>& args) {
    if (!HasHelpers()) return {};
    // Looked up by name on each call, so `helpers` is the one reference that Dispose has to
    // release.
    auto fn = helpers.Field(name).AsRef();
    if (!fn) return {};
    auto r = domain->Invoke(*fn, args);
    if (!r) {
        LogError(std::string("HotfixEnterpoint: helper ") + name + " failed", r.error());
        return {};
    }
    // Passes the helper's own result through. For example, `identity` numbers values in order of
    // first use and returns hexadecimal text: the first gives "1", the sixteenth "10".
    return *r;
}

// Reads a field without calling it, which suits `Wait`, `Async` and `Json`, as they are tables of
// functions.
interp::Value ModuleRuntime::HelperValue(const char* name) const {
    if (!helpers.IsAlive()) return {};
    // With `Json`, Encode writes a table as an array only if it has an element 1, so an empty
    // table becomes "{}". Decode counts array positions itself, so in [1,null,3] the 3 stays at
    // index 3, while an object key whose value is null is absent from the result. Escaped
    // surrogate pairs are joined: D83D and DE00 give 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
    return helpers.Field(name);
}

std::string ModuleRuntime::TextOf(const interp::Value& value) {
    // The domain is tested before it is used, so messages built with this after Dispose just lack
    // the value's text.
    if (!IsAlive()) return "";
    return domain->ToText(value);
}

namespace {

// Shared by both static call paths so that their log lines read alike: type "A" and method "B"
// give "HotfixEnterpoint: A.B failed". The views are copied into strings because operator+ does
// not join a string and a string_view here.
std::string CallFailedText(std::string_view typeName, std::string_view method) {
    return "HotfixEnterpoint: " + std::string(typeName) + "." + std::string(method) + " failed";
}

// The count is part of the message because InvokeStatic looks methods up by it: a method that
// exists but takes another number of arguments is reported as missing too.
void LogMissingMethod(std::string_view typeName, std::string_view method, std::size_t argCount) {
    Log::Error("HotfixEnterpoint: the module has no method " + std::string(typeName) + "." + std::string(method) +
               " taking " + std::to_string(argCount) + " arguments; the call is dropped");
}

}  // namespace

// True means the method was found and ran without an error. Its return value is dropped, so a
// method that returns false still counts as a success.
bool ModuleRuntime::InvokeStatic(const std::string& typeName, const std::string& method,
                                 const std::vector<interp::Value>& args) {
    if (!IsAlive()) return false;
    // The argument count takes part in the lookup: two arguments ask for a method that takes two.
    auto m = domain->FindStaticMethod(typeName, method, static_cast<int>(args.size()));
    if (!m) {
        LogMissingMethod(typeName, method, args.size());
        return false;
    }
    auto r = domain->Invoke(*m, args);
    if (!r) {
        LogError(CallFailedText(typeName, method), r.error());
        return false;
    }
    return true;
}

// CallStatic has three outcomes: an error when the call failed, false when there is no such
// method, true when it ran. The first two are logged and both become false. `typeName` and
// `method` are read again for the log after the call, so the caller's storage behind them must
// outlive it and must not belong to this runtime.
bool ModuleRuntime::InvokeStaticTexts(std::string_view typeName, std::string_view method,
                                      std::span<const std::string_view> texts) {
    if (!IsAlive()) return false;
    // NOTE: only locals and statics after the call: the module may destroy this runtime during it.
    auto called = domain->CallStatic(typeName, method, texts);
    // Tests the outer result, that is, whether the call failed; the bool inside is read only after
    // this.
    if (!called) {
        LogError(CallFailedText(typeName, method), called.error());
        return false;
    }
    if (!*called) LogMissingMethod(typeName, method, texts.size());
    // `called` is a local, so this reads nothing from a runtime that may be gone by now.
    return *called;
}

interp::Result<interp::Value> ModuleRuntime::Call(const interp::Ref& function, const std::vector<interp::Value>& args,
                                                  const std::string& what) {
    if (!IsAlive()) return interp::Error{"interpreter domain is disposed", {}};
    auto r = domain->Invoke(function, args);
    if (!r) LogError(what, r.error());
    return r;
}

}  // namespace Redizad
