#include "platform/interpreter/Domain.h"

#include "platform/interpreter/detail/Core.h"
#include "platform/interpreter/detail/ChunkCheck.h"
#include "platform/interpreter/detail/ModuleImage.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

namespace platform::interp {
namespace {

using detail::AsLua;
using detail::AsVm;
using detail::Core;
using detail::CoreOf;
using detail::Entry;

Error Disposed() { return Error{"interpreter domain is disposed", {}}; }

// Lua calls this for an error raised outside any protected call, with the error object on top of
// the stack. The text is flushed at once because the process ends right after the return.
int Panic(lua_State* L) {
    const char* msg = lua_tostring(L, -1);
    std::fprintf(stderr, "interpreter: unprotected error: %s\n", msg ? msg : "?");
    std::fflush(stderr);
    return 0;  // Lua aborts after this
}

// Walks a dotted name from the globals. Pushes the table that holds the last segment and returns that
// segment; with `create`, missing tables on the way are made. Nothing pushed on failure.
std::optional<std::string_view> PushParent(lua_State* L, std::string_view fullName, bool create, Error& error) {
    // The loop below checks just the parts that end in a dot, so an empty last part, as in "a.",
    // has to be caught here. A doubled dot, as in "a..b", is caught in the loop.
    if (fullName.empty() || fullName.front() == '.' || fullName.back() == '.') {
        error = Error{"bad name '" + std::string(fullName) + "'", {}};
        return std::nullopt;
    }
    lua_pushglobaltable(L);
    std::size_t start = 0;
    // For "a.b.c" the loop steps into "a" and then "b", and start ends at 4, so "c" is returned
    // without being looked up.
    for (std::size_t dot; (dot = fullName.find('.', start)) != std::string_view::npos; start = dot + 1) {
        const std::string_view part = fullName.substr(start, dot - start);
        if (part.empty()) {
            lua_pop(L, 1);
            error = Error{"bad name '" + std::string(fullName) + "'", {}};
            return std::nullopt;
        }
        lua_pushlstring(L, part.data(), part.size());
        // Raw access keeps metamethods of module tables from running during the walk.
        lua_rawget(L, -2);
        if (lua_isnil(L, -1) && create) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushlstring(L, part.data(), part.size());
            lua_pushvalue(L, -2);
            // The stack is parent, new table, key, new table, which puts the parent at -4. One
            // reference to the new table stays on top for the next step.
            lua_rawset(L, -4);
        }
        // With `create` only nil is replaced; any other value that is not a table is refused, not
        // overwritten. For "a.b.c" with a number at "b" the message names "a.b". Both the value
        // and its parent are popped, which keeps the promise that failure pushes nothing.
        if (!lua_istable(L, -1)) {
            lua_pop(L, 2);
            error = Error{"'" + std::string(fullName.substr(0, dot)) + "' is not a table", {}};
            return std::nullopt;
        }
        // Dropping the parent leaves exactly one table on the stack at each level, however deep
        // the name is.
        lua_remove(L, -2);
    }
    // The result is a view into fullName, so it is valid only as long as the caller's text.
    return fullName.substr(start);
}

// Pushes the value at a dotted name (nil when any part is missing).
void PushPath(lua_State* L, std::string_view fullName) {
    // A malformed name and a missing table both read as nil here, so callers can count on exactly
    // one pushed value.
    Error ignored;
    auto last = PushParent(L, fullName, false, ignored);
    if (!last) {
        lua_pushnil(L);
        return;
    }
    lua_pushlstring(L, last->data(), last->size());
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

// The keys that link the tables of a bound type. The getter and setter keys appear in both the
// instance metatable and the static metatable; the type and static keys appear in the instance
// metatable and lead from it to the type table and the static metatable.
const char kGettersField[] = "__rz_get";
const char kSettersField[] = "__rz_set";
const char kTypeField[] = "__rz_type";
const char kStaticField[] = "__rz_static";

// obj.key: methods of the type table first, then property getters.
int InstanceIndex(lua_State* L) {
    // Upvalue 1 is the type table and upvalue 2 the instance getters. The lookup in the type table
    // is raw, so static getters behind that table's own metatable are not reached through an
    // instance. An unknown key reads as nil.
    lua_settop(L, 2);
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(2)) == LUA_TFUNCTION) {
        lua_pushvalue(L, 1);
        lua_call(L, 1, 1);
        return 1;
    }
    return 0;
}

int InstanceNewIndex(lua_State* L) {
    // Upvalue 1 holds the setters and upvalue 2 the type's name for the message. A key without a
    // setter raises an error, so module code cannot add fields to an instance by assignment.
    lua_settop(L, 3);
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TFUNCTION) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 3);
        lua_call(L, 2, 0);
        return 0;
    }
    // The key may be of any type, and lua_tostring gives null for a table or boolean, so a text
    // form is pushed for the message.
    detail::PushSafeText(L, 2);
    return luaL_error(L, "cannot set '%s' on %s", lua_tostring(L, -1), lua_tostring(L, lua_upvalueindex(2)));
}

int StaticIndex(lua_State* L) {
    // Upvalue 1 holds the static getters. Lua calls this only when the type table has no such key
    // itself, so a plain entry hides a getter of the same name. The getter receives no arguments,
    // as there is no instance.
    lua_settop(L, 2);
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TFUNCTION) {
        lua_call(L, 0, 1);
        return 1;
    }
    return 0;
}

// Type.key = v: a static setter; a read-only static field refuses; other keys are stored in the table.
int StaticNewIndex(lua_State* L) {
    lua_settop(L, 3);
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TFUNCTION) {
        lua_pushvalue(L, 3);
        lua_call(L, 1, 0);
        return 0;
    }
    lua_pushvalue(L, 2);
    // Upvalue 2 holds the static getters: a key found there but not among the setters is a
    // read-only property.
    if (lua_rawget(L, lua_upvalueindex(2)) != LUA_TNIL)
        return luaL_error(L, "cannot set read-only '%s'", (detail::PushSafeText(L, 2), lua_tostring(L, -1)));
    // Leftovers of the two lookups are dropped so that table, key and value are at 1, 2 and 3. The
    // raw store does not call this function again, and once the key exists later assignments
    // bypass it too.
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 0;
}

void NewTableField(lua_State* L, int table, const char* field) {
    // The index is made absolute because pushing the new table would shift a relative one.
    table = lua_absindex(L, table);
    lua_newtable(L);
    lua_setfield(L, table, field);
}

}  // namespace

namespace detail {

// Pushes a handler that turns any error object into a table of message and traceback, and returns
// its stack index for lua_pcall. The trace has to be taken in the handler, since the failed frames
// are gone once lua_pcall returns.
int PushMessageHandler(lua_State* L) {
    lua_pushcfunction(L, [](lua_State* S) -> int {
        const char* msg = lua_tostring(S, 1);
        if (!msg) {
            // A __tostring result counts only when it is a string; otherwise the message just
            // names the type of the error object. The text stays on the stack while msg points
            // into it.
            if (luaL_callmeta(S, 1, "__tostring") && lua_type(S, -1) == LUA_TSTRING) msg = lua_tostring(S, -1);
            else msg = lua_pushfstring(S, "(error object is a %s value)", luaL_typename(S, 1));
        }
        lua_createtable(S, 2, 0);
        lua_pushstring(S, msg);
        lua_rawseti(S, -2, 1);
        // Level 1 leaves the handler itself out of the trace.
        luaL_traceback(S, S, nullptr, 1);
        lua_rawseti(S, -2, 2);
        return 1;
    });
    return lua_gettop(L);
}

Error PopError(lua_State* L, int status) {
    Error e;
    if (status == LUA_ERRRUN && lua_istable(L, -1)) {
        lua_rawgeti(L, -1, 1);
        if (const char* m = lua_tostring(L, -1)) e.message = m;
        lua_pop(L, 1);
        lua_rawgeti(L, -1, 2);
        if (const char* t = lua_tostring(L, -1)) e.stackTrace = t;
        lua_pop(L, 1);
    } else if (status == LUA_ERRMEM) {
        e.message = MemoryErrorText(*CoreOf(L));
    } else if (const char* m = lua_tostring(L, -1)) {
        e.message = m;
    } else {
        e.message = "error in error handling";
    }
    lua_pop(L, 1);
    e.timedOut = CoreOf(L)->deadlineRaised;
    return e;
}

}  // namespace detail

Domain::Domain(DomainOptions opts) : options(opts), core(std::make_shared<Core>()) {
    core->self = core;
    core->domain = this;
    core->memoryLimit = options.memoryLimitBytes;
    core->callTimeLimit = options.callTimeLimit;
    lua_State* L = lua_newstate(detail::Allocate, core.get());
    if (!L) return;
    *static_cast<Core**>(lua_getextraspace(L)) = core.get();
    lua_atpanic(L, Panic);
    lua_pushcfunction(L, detail::OpenSandboxLibraries);
    lua_pushboolean(L, options.testBuild);
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
        lua_close(L);
        return;
    }
    detail::InstallDeadline(L);  // coroutines inherit it
    // The message handler and the globals of the outermost calls stay in their slots.
    detail::PushMessageHandler(L);
    lua_pushglobaltable(L);
    assert(lua_gettop(L) == detail::kGlobalsSlot);
    core->L = L;
    RecordSandbox();
}

Domain::~Domain() {
    Dispose();
    core->domain = nullptr;
    if (core->depth > 0) core->keepAlive = core;  // a call still runs inside: the last one out frees it
}

bool Domain::IsAlive() const { return core->Usable(); }

void Domain::Dispose() {
    // The flag is set even when the state cannot be closed yet: with depth above 0 a call is still
    // running on it, and closing would pull the stack from under that call.
    core->disposing = true;
    if (core->depth == 0) core->Close();
}

int Domain::PinnedCount() const { return core->L ? core->pinned : 0; }

void Domain::CollectGarbage() {
    if (core->L) lua_gc(core->L, LUA_GCCOLLECT);
}

// Works in stages: parse the image, match the optional symbols to it, check every chunk, load
// every chunk, then run them in order. Up to the last stage a refusal leaves the module's code
// unrun.
Status Domain::LoadModule(std::span<const std::uint8_t> image, std::span<const std::uint8_t> symbols) {
    Entry e(core);
    if (!e.ok()) return Disposed();
    auto parsed = detail::ParseImage(image);
    if (!parsed) return parsed.error();
    std::optional<detail::ParsedSymbols> debug;
    if (!symbols.empty()) {
        auto s = detail::ParseSymbols(symbols);
        if (!s) return s.error();
        // This form of std::equal also compares the lengths, so from here on an index means the
        // same chunk in both lists.
        const bool sameChunks = std::equal(
            s->chunks.begin(), s->chunks.end(), parsed->chunks.begin(), parsed->chunks.end(),
            [](const detail::ImageChunk& a, const detail::ImageChunk& b) { return a.name == b.name; });
        // The digest ties the symbols to these exact image bytes, not merely to a module with the
        // same chunk names.
        if (s->imageDigest != detail::Sha256(image) || !sameChunks)
            return Error{"symbol file does not belong to this module image", {}};
        debug = std::move(*s);
    }
    const auto& chunks = debug ? debug->chunks : parsed->chunks;
    // Lua trusts what it loads: every chunk is checked here first. An image chunk carries no debug
    // information; a symbol chunk without its debug information is the image's chunk, byte for byte.
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const auto& code = parsed->chunks[i].code;
        auto stripped = detail::StrippedChunk(code);
        if (!stripped) return Error{"module chunk " + parsed->chunks[i].name + ": " + stripped.error().message, {}};
        // Stripping a chunk that has no debug information must give back the same bytes, so any
        // difference means that some was present.
        if (*stripped != code) return Error{"module chunk " + parsed->chunks[i].name + " carries debug information", {}};
        if (!debug) continue;
        auto symbolCode = detail::StrippedChunk(chunks[i].code);
        if (!symbolCode || *symbolCode != code)
            return Error{"symbol file does not match module chunk " + chunks[i].name, {}};
    }

    lua_State* L = e.Thread();
    const int base = lua_gettop(L);
    // Each loaded chunk keeps one stack slot until all have run, so the room needed grows with the
    // number of chunks.
    if (!lua_checkstack(L, static_cast<int>(chunks.size()) + LUA_MINSTACK)) return Error{"module too large", {}};
    detail::ModuleCall call(*e);
    // Load every chunk before running any, so a refused image runs nothing.
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const auto& c = chunks[i];
        // The leading "=" makes Lua show the chunk name as it is in messages and traces.
        const std::string chunkName = "=" + c.name;
        // Mode "b" accepts binary chunks only; source text is refused.
        if (luaL_loadbufferx(L, reinterpret_cast<const char*>(c.code.data()), c.code.size(), chunkName.c_str(),
                             "b") != LUA_OK) {
            Error err{"module chunk " + c.name + ": " + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?"), {}};
            lua_settop(L, base);
            return err;
        }
    }
    const int handler = detail::PushMessageHandler(L);
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        // Chunk i was loaded to slot base + 1 + i: with base 2, the third chunk (i = 2) is in slot
        // 5. A copy is pushed because lua_pcall consumes the function it calls.
        lua_pushvalue(L, base + 1 + static_cast<int>(i));
        const int status = lua_pcall(L, 0, 0, handler);
        if (status != LUA_OK) {
            // The first failing chunk stops the module; whatever earlier chunks did to the globals
            // remains.
            Error err = detail::PopError(L, status);
            lua_settop(L, base);
            return err;
        }
    }
    lua_settop(L, base);
    return {};
}

std::optional<Ref> Domain::FindType(std::string_view fullName) const {
    Entry e(core);
    if (!e.ok()) return std::nullopt;
    lua_State* L = e.Thread();
    PushPath(L, fullName);
    std::optional<Ref> out;
    // Any table at that name qualifies, whether a module made it or DefineType did.
    if (lua_istable(L, -1)) out = detail::MakeRef(*e, L, -1);
    lua_pop(L, 1);
    return out;
}

namespace {

// The parameters of the function at the top of the stack.
void ReadParameters(lua_State* L, int& parameterCount, bool& vararg) {
    lua_Debug ar;
    // The ">" option of lua_getinfo pops the function it inspects, so a copy is pushed to keep the
    // original in place. For C functions Lua reports no fixed parameters and vararg as true, so
    // they accept any argument count.
    lua_pushvalue(L, -1);
    lua_getinfo(L, ">u", &ar);
    parameterCount = ar.nparams;
    vararg = ar.isvararg;
}

bool Accepts(int parameterCount, bool vararg, int argCount) {
    // A function of two fixed parameters takes exactly 2 arguments; with "..." after them it takes
    // 2 or more. A call with 1 is refused in both cases, although Lua itself would fill in nil.
    return vararg ? parameterCount <= argCount : parameterCount == argCount;
}

// The cached site of typeName.methodName, made on first use; nullptr when the name is malformed or the
// cache is full.
detail::StaticSites::Method* FindSite(detail::StaticSites& sites, lua_State* L, std::string_view typeName,
                                      std::string_view methodName) {
    // Repeated calls of the same method are answered from the last site without searching the
    // maps.
    if (sites.last && sites.last->methodName == methodName && sites.last->typeName == typeName) return sites.last;
    auto type = sites.types.find(typeName);
    if (type != sites.types.end()) {
        if (auto m = type->second.methods.find(methodName); m != type->second.methods.end()) return sites.last = &m->second;
    }
    // A site is made from the names alone, before anyone knows whether the method exists, so names
    // that lead nowhere also count towards the limit. Sites found above are still served when the
    // cache is full.
    if (sites.methodCount >= detail::StaticSites::kMaxMethods) return nullptr;
    if (type == sites.types.end()) {
        detail::StaticSites::Type made;
        // Splits the type name and keeps each part as a string in the registry: "A.B" gives two
        // references, "A" and then "B". Later calls fetch the keys by number instead of making the
        // strings again.
        for (std::size_t start = 0;;) {
            const std::size_t dot = typeName.find('.', start);
            const std::string_view part = typeName.substr(start, dot == std::string_view::npos ? dot : dot - start);
            if (part.empty()) {
                // References already taken for the earlier parts are released, since `made` is
                // never stored.
                for (int ref : made.segments) luaL_unref(L, LUA_REGISTRYINDEX, ref);
                return nullptr;  // a malformed name never names a type
            }
            lua_pushlstring(L, part.data(), part.size());
            made.segments.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
            if (dot == std::string_view::npos) break;
            start = dot + 1;
        }
        type = sites.types.emplace(std::string(typeName), std::move(made)).first;
    }
    lua_pushlstring(L, methodName.data(), methodName.size());
    detail::StaticSites::Method made;
    // The site points to its type, and sites.last points to a site, so the maps must keep their
    // elements at a fixed address while they grow.
    made.type = &type->second;
    made.key = luaL_ref(L, LUA_REGISTRYINDEX);
    auto& site = *type->second.methods.emplace(std::string(methodName), made).first;
    site.second.typeName = type->first;
    site.second.methodName = site.first;
    ++sites.methodCount;
    return sites.last = &site.second;
}

// Pushes the static method typeName.methodName taking argCount arguments; false when there is none.
// The function ends at the top, possibly above tables of the path: the caller restores the stack. The
// lookups are those of FindStaticMethod, made with the site's kept strings. `atBase`: the globals slot
// can be used (Core::AtBase).
bool PushStaticMethod(detail::StaticSites& sites, lua_State* L, bool atBase, std::string_view typeName,
                      std::string_view methodName, int argCount) {
    detail::StaticSites::Method* site = FindSite(sites, L, typeName, methodName);
    if (!site) {
        // FindSite returns null for two reasons, and the count tells them apart: below the limit
        // only a malformed name remains. At the limit a malformed name can still arrive, and
        // PushPath turns it into nil.
        if (sites.methodCount < detail::StaticSites::kMaxMethods) return false;  // malformed name
        // No room left: the same lookups with strings made for this call.
        PushPath(L, typeName);
        if (!lua_istable(L, -1)) return false;
        lua_pushlstring(L, methodName.data(), methodName.size());
        lua_rawget(L, -2);
        int parameterCount = 0;
        bool vararg = false;
        if (lua_isfunction(L, -1)) ReadParameters(L, parameterCount, vararg);
        return lua_isfunction(L, -1) && Accepts(parameterCount, vararg, argCount);
    }
    // Each table found stays below the next one (cheaper than moving it down); a long dotted name is
    // folded every few levels so that it needs no more stack than a short one.
    constexpr int kKeptTables = 8;
    // Where the table to look in is when the key has been pushed above it.
    int table = detail::kGlobalsSlot;
    if (!atBase) {
        lua_pushglobaltable(L);
        // Once the key is pushed above it, the table on top is at -2. The same holds for each
        // table found in the loop below.
        table = -2;
    }
    const int bottom = lua_gettop(L) + 1;
    int kept = 0;
    for (int segment : site->type->segments) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, segment);
        if (lua_rawget(L, table) != LUA_TTABLE) return false;
        table = -2;
        // With the eighth table the slots bottom to bottom + 7 are in use. The newest is copied
        // down to bottom, the rest are dropped, and counting goes on from 1.
        if (++kept == kKeptTables) {
            lua_copy(L, -1, bottom);
            lua_settop(L, bottom);
            kept = 1;
        }
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, site->key);
    if (lua_rawget(L, table) != LUA_TFUNCTION) return false;
    // Comparing addresses is enough because the site keeps a reference to the function it knows:
    // that function cannot be collected, so its address cannot pass to another one.
    if (lua_topointer(L, -1) != site->functionId) {
        // Replaced since the last call (or the first call): read its parameters once.
        ReadParameters(L, site->parameterCount, site->vararg);
        luaL_unref(L, LUA_REGISTRYINDEX, site->function);
        lua_pushvalue(L, -1);
        site->function = luaL_ref(L, LUA_REGISTRYINDEX);
        site->functionId = lua_topointer(L, -1);
    }
    return Accepts(site->parameterCount, site->vararg, argCount);
}

}  // namespace

namespace detail {
Core& CoreOf(Domain& domain) { return *domain.core; }
}  // namespace detail

std::optional<Method> Domain::FindStaticMethod(std::string_view typeName, std::string_view methodName,
                                               int argCount) const {
    Entry e(core);
    if (!e.ok()) return std::nullopt;
    lua_State* L = e.Thread();
    PushPath(L, typeName);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return std::nullopt;
    }
    lua_pushlstring(L, methodName.data(), methodName.size());
    lua_rawget(L, -2);
    std::optional<Method> out;
    if (lua_isfunction(L, -1)) {
        Method m;
        ReadParameters(L, m.parameterCount, m.vararg);
        // The Method holds the function found now and does not notice a later replacement under
        // the same name, whereas CallStatic looks the name up on each call.
        if (Accepts(m.parameterCount, m.vararg, argCount)) {
            m.function = detail::MakeRef(*e, L, -1);
            out = std::move(m);
        }
    }
    lua_pop(L, 2);
    return out;
}

Result<bool> Domain::CallStatic(std::string_view typeName, std::string_view methodName,
                                std::span<const std::string_view> texts) {
    // NOTE: only locals from here on: the module may destroy this Domain during the call.
    Entry e(core);
    if (!e.ok()) return Disposed();
    lua_State* L = e.Thread();
    const int base = lua_gettop(L);
    const int argCount = static_cast<int>(texts.size());
    if (!lua_checkstack(L, argCount + LUA_MINSTACK)) return Error{"too many arguments", {}};
    const bool atBase = e->AtBase();
    // At the base the permanent handler is reused; elsewhere, as in a nested call, the fixed slots
    // cannot be used and a handler is pushed for this call.
    const int handler = atBase ? detail::kHandlerSlot : detail::PushMessageHandler(L);
    if (!PushStaticMethod(e->staticSites, L, atBase, typeName, methodName, argCount)) {
        lua_settop(L, base);
        // A missing method, or one that does not take this many arguments, is an answer of false
        // and not an Error; an Error means that the call could not be made or failed.
        return false;
    }
    // Lengths are passed along, so texts may contain zero bytes and need no terminator.
    for (const std::string_view text : texts) lua_pushlstring(L, text.data(), text.size());
    int status;
    {
        detail::ModuleCall call(*e);
        status = lua_pcall(L, argCount, 0, handler);
    }
    if (status != LUA_OK) {
        Error err = detail::PopError(L, status);
        lua_settop(L, base);
        return err;
    }
    lua_settop(L, base);
    return true;
}

Result<Value> Domain::Invoke(const Method& method, const std::vector<Value>& args) {
    return Invoke(method.Function(), args);
}

Result<Value> Domain::Invoke(const Ref& function, const std::vector<Value>& args) {
    // NOTE: only locals from here on: the module may destroy this Domain during the call.
    Entry e(core);
    if (!e.ok()) return Disposed();
    lua_State* L = e.Thread();
    const int base = lua_gettop(L);
    if (!lua_checkstack(L, static_cast<int>(args.size()) + LUA_MINSTACK)) return Error{"too many arguments", {}};
    const int handler = detail::PushMessageHandler(L);
    // The function is pushed above the handler and below the arguments, the order lua_pcall
    // expects.
    if (!detail::PushPinned(L, function)) {
        lua_settop(L, base);
        return Error{"function is not alive in this domain", {}};
    }
    for (const auto& a : args) detail::PushValue(AsVm(L), a);
    int status;
    {
        detail::ModuleCall call(*e);
        // Exactly one result is asked for: a function that returns nothing yields nil, and extra
        // results are dropped.
        status = lua_pcall(L, static_cast<int>(args.size()), 1, handler);
    }
    if (status != LUA_OK) {
        Error err = detail::PopError(L, status);
        lua_settop(L, base);
        return err;
    }
    // The result is converted before the stack is restored, because until then the stack may be
    // all that keeps it alive.
    Value out = detail::ToValue(AsVm(L), -1);
    lua_settop(L, base);
    return out;
}

std::string Domain::StackTrace() const {
    // Gives an empty text unless a thread is recorded as running, since there would be no frames
    // to list.
    if (!core->L || !core->current) return {};
    lua_State* L = core->current;
    // Level 1 skips the function running on top, so the trace starts with its caller.
    luaL_traceback(L, L, nullptr, 1);
    std::string out = lua_tostring(L, -1);
    lua_pop(L, 1);
    return out;
}

std::string Domain::ToText(const Value& value) {
    // Nil and plain text are answered without entering the state, so they work on a disposed
    // domain as well.
    if (value.IsNil()) return {};
    if (auto text = value.AsText()) return *text;
    Entry e(core);
    if (!e.ok()) return {};
    lua_State* L = e.Thread();
    const int base = lua_gettop(L);
    if (!lua_checkstack(L, LUA_MINSTACK)) return {};
    const int handler = detail::PushMessageHandler(L);
    // The conversion is wrapped in a C function so that it runs under lua_pcall and an error in it
    // becomes text instead of a panic.
    lua_pushcfunction(L, [](lua_State* S) -> int {
        detail::PushSafeText(S, 1);
        return 1;
    });
    detail::PushValue(AsVm(L), value);
    int status;
    {
        detail::ModuleCall call(*e);  // a module __tostring may run
        status = lua_pcall(L, 1, 1, handler);
    }
    std::string out;
    if (status == LUA_OK) {
        std::size_t size = 0;
        const char* s = lua_tolstring(L, -1, &size);
        out.assign(s, size);
    } else {
        // A failed conversion is reported inside the returned text, because this method has no
        // error result.
        out = "<tostring failed: " + detail::PopError(L, status).message + ">";
    }
    lua_settop(L, base);
    return out;
}

Status Domain::SetNative(std::string_view fullName, detail::Thunk thunk) {
    Entry e(core);
    if (!e.ok()) return Disposed();
    lua_State* L = e.Thread();
    Error error;
    auto last = PushParent(L, fullName, true, error);
    if (!last) return error;
    lua_pushlstring(L, last->data(), last->size());
    detail::PushThunk(AsVm(L), std::move(thunk));
    // Parent, key and function are on the stack, so the parent is at -3. The raw store replaces
    // whatever had that name, without an error.
    lua_rawset(L, -3);
    lua_pop(L, 1);
    return {};
}

Status Domain::SetValue(std::string_view fullName, const Value& value) {
    Entry e(core);
    if (!e.ok()) return Disposed();
    lua_State* L = e.Thread();
    Error error;
    auto last = PushParent(L, fullName, true, error);
    if (!last) return error;
    lua_pushlstring(L, last->data(), last->size());
    detail::PushValue(AsVm(L), value);
    const std::string type = luaL_typename(L, -1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    SurfaceEntry entry = EntryAt(fullName, SurfaceEntry::Kind::Value);
    entry.result = type;
    registry.Add(std::move(entry));
    // A table of Lua functions (a helper table the host made in Lua) is described member by member.
    if (auto table = value.AsRef(); table && type == "table") RecordTableFields(fullName, *table);
    return {};
}

Value Domain::GetValue(std::string_view fullName) const {
    Entry e(core);
    if (!e.ok()) return {};
    lua_State* L = e.Thread();
    // A missing part of the name is read as Lua nil and raises no error, so the result does not
    // tell a missing table from a missing last entry.
    PushPath(L, fullName);
    Value out = detail::ToValue(AsVm(L), -1);
    lua_pop(L, 1);
    return out;
}

Status Domain::RegisterValueTypes(std::string_view prefix) {
    Entry e(core);
    if (!e.ok()) return Disposed();
    lua_State* L = e.Thread();
    if (prefix.empty()) {
        lua_pushglobaltable(L);
    } else {
        Error error;
        std::string probe = std::string(prefix) + ".Vector2";
        auto last = PushParent(L, probe, true, error);
        if (!last) return error;
    }
    detail::ExposeValueTypes(L, -1);
    lua_pop(L, 1);
    RecordValueTypes(prefix);
    return {};
}

Status Domain::DefineType(std::string_view fullName, const void* tag, detail::Thunk equals) {
    Entry e(core);
    if (!e.ok()) return Disposed();
    lua_State* L = e.Thread();
    const int base = lua_gettop(L);
    // The tag's address is the registry key, so one native type can be bound once per domain,
    // under whatever name.
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, tag) != LUA_TNIL) {
        lua_settop(L, base);
        return Error{"native type bound twice: " + std::string(fullName), {}};
    }
    lua_pop(L, 1);
    Error error;
    auto last = PushParent(L, fullName, true, error);
    if (!last) return error;
    const int parent = lua_gettop(L);
    lua_pushlstring(L, last->data(), last->size());
    lua_rawget(L, parent);
    // A plain table already there is adopted: defining "A.B" first creates A as the parent, and a
    // later DefineType of "A" takes over that table with B still in it.
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlstring(L, last->data(), last->size());
        lua_pushvalue(L, -2);
        lua_rawset(L, parent);
    } else if (!lua_istable(L, -1) || lua_getmetatable(L, -1)) {
        // A table that already has a metatable is refused too, which covers a name bound earlier
        // under another tag; its static metatable would otherwise be replaced.
        lua_settop(L, base);
        return Error{"'" + std::string(fullName) + "' is already something else", {}};
    }
    const int type = lua_gettop(L);

    // Instances.
    lua_newtable(L);
    const int mt = lua_gettop(L);
    lua_pushlstring(L, fullName.data(), fullName.size());
    lua_setfield(L, mt, "__name");
    lua_pushcfunction(L, detail::NativeGc);
    // Lua registers an object for finalization only if __gc is present when its metatable is set,
    // so the field must be there before the first instance.
    lua_setfield(L, mt, "__gc");
    lua_pushvalue(L, type);
    lua_setfield(L, mt, kTypeField);
    NewTableField(L, mt, kGettersField);
    NewTableField(L, mt, kSettersField);
    lua_pushvalue(L, type);
    lua_getfield(L, mt, kGettersField);
    // The upvalue order, type table and then getters, is what InstanceIndex reads by number.
    lua_pushcclosure(L, InstanceIndex, 2);
    lua_setfield(L, mt, "__index");
    lua_getfield(L, mt, kSettersField);
    lua_pushlstring(L, fullName.data(), fullName.size());
    lua_pushcclosure(L, InstanceNewIndex, 2);
    lua_setfield(L, mt, "__newindex");
    // No __tostring: the text form is the type's name and an id (PushSafeText).
    lua_pushboolean(L, 0);
    // With this field set, Lua's getmetatable returns false instead of the metatable, and
    // setmetatable raises an error.
    lua_setfield(L, mt, "__metatable");
    // Without `equals` there is no __eq, and Lua compares instances by identity.
    if (equals) {
        detail::PushThunk(AsVm(L), std::move(equals));
        lua_setfield(L, mt, "__eq");
    }

    // Static properties live behind the type table's own metatable.
    lua_newtable(L);
    const int smt = lua_gettop(L);
    NewTableField(L, smt, kGettersField);
    NewTableField(L, smt, kSettersField);
    lua_getfield(L, smt, kGettersField);
    lua_pushcclosure(L, StaticIndex, 1);
    lua_setfield(L, smt, "__index");
    lua_getfield(L, smt, kSettersField);
    lua_getfield(L, smt, kGettersField);
    // StaticNewIndex needs the getters as well as the setters, to tell a read-only property from
    // an ordinary key.
    lua_pushcclosure(L, StaticNewIndex, 2);
    lua_setfield(L, smt, "__newindex");
    lua_pushboolean(L, 0);
    lua_setfield(L, smt, "__metatable");
    lua_pushvalue(L, smt);
    // AddMember starts from the tag and so from the instance metatable; this link is its way to
    // the static tables.
    lua_setfield(L, mt, kStaticField);
    lua_setmetatable(L, type);

    lua_pushvalue(L, mt);
    detail::MarkNativeMetatable(L);
    // Filed under the tag last, when all the tables exist, so a lookup by tag never finds a
    // half-built type.
    lua_rawsetp(L, LUA_REGISTRYINDEX, tag);
    lua_settop(L, base);
    return {};
}

Status Domain::AddMember(const void* tag, detail::Member kind, std::string_view name, detail::Thunk thunk) {
    Entry e(core);
    if (!e.ok()) return Disposed();
    lua_State* L = e.Thread();
    const int base = lua_gettop(L);
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, tag) != LUA_TTABLE) {
        lua_settop(L, base);
        return Error{"native type is not bound", {}};
    }
    switch (kind) {
    // Functions go into the type table itself, which serves both Type.name and, through
    // InstanceIndex, obj.name.
    case detail::Member::Function: lua_getfield(L, -1, kTypeField); break;
    case detail::Member::Getter: lua_getfield(L, -1, kGettersField); break;
    case detail::Member::Setter: lua_getfield(L, -1, kSettersField); break;
    case detail::Member::StaticGetter:
    case detail::Member::StaticSetter:
        // Static properties take two steps: first to the static metatable, then to its getters or
        // setters.
        lua_getfield(L, -1, kStaticField);
        lua_getfield(L, -1, kind == detail::Member::StaticGetter ? kGettersField : kSettersField);
        break;
    }
    lua_pushlstring(L, name.data(), name.size());
    detail::PushThunk(AsVm(L), std::move(thunk));
    // Each case above leaves the target table on top, so it is now at -3. The store must be raw:
    // on the type table an ordinary one could end up in StaticNewIndex.
    lua_rawset(L, -3);
    lua_settop(L, base);
    return {};
}

Result<Coroutine> Domain::CreateCoroutine(const Ref& function) {
    Entry e(core);
    if (!e.ok()) return Disposed();
    lua_State* L = e.Thread();
    if (function.TypeName() != "function") return Error{"a coroutine needs a function", {}};
    lua_State* co = lua_newthread(L);
    // The function goes onto the coroutine's own stack, where the first lua_resume expects it
    // below the arguments.
    detail::PushPinned(co, function);
    Coroutine c;
    // The reference keeps the thread from being collected once it is popped from the main stack.
    c.thread = detail::MakeRef(*e, L, -1);
    lua_pop(L, 1);
    return c;
}

bool Coroutine::IsSuspended() const {
    if (!thread.box()) return false;
    Entry e(thread.box()->core.lock());
    if (!e.ok()) return false;
    lua_State* L = e.Thread();
    if (!detail::PushPinned(L, thread)) return false;
    lua_State* co = lua_tothread(L, -1);
    lua_pop(L, 1);
    if (lua_status(co) == LUA_YIELD) return true;
    lua_Debug ar;
    // A status of LUA_OK covers three cases. A running coroutine has a call frame; a finished one
    // has neither frame nor values, as Resume pops its results; one not yet started has no frame
    // but still holds its function, and only that one counts as suspended.
    return lua_status(co) == LUA_OK && lua_getstack(co, 0, &ar) == 0 && lua_gettop(co) > 0;
}

ResumeResult Coroutine::Resume(const std::vector<Value>& args) {
    ResumeResult out;
    if (!thread.box()) {
        out.error = Error{"no coroutine", {}};
        return out;
    }
    Entry e(thread.box()->core.lock());
    if (!e.ok()) {
        out.error = Disposed();
        return out;
    }
    lua_State* from = e.Thread();
    if (!detail::PushPinned(from, thread)) {
        out.error = Error{"coroutine is gone", {}};
        return out;
    }
    lua_State* co = lua_tothread(from, -1);
    lua_pop(from, 1);  // the registry keeps it
    if (!IsSuspended()) {
        out.error = Error{"cannot resume a coroutine that is running or finished", {}};
        return out;
    }
    if (!lua_checkstack(co, static_cast<int>(args.size()) + LUA_MINSTACK)) {
        out.error = Error{"too many arguments", {}};
        return out;
    }
    for (const auto& a : args) detail::PushValue(AsVm(co), a);
    int results = 0;
    int status;
    {
        detail::ModuleCall call(*e);
        status = lua_resume(co, from, static_cast<int>(args.size()), &results);
    }
    if (status == LUA_OK || status == LUA_YIELD) {
        out.status = status == LUA_OK ? ResumeResult::Status::Finished : ResumeResult::Status::Yielded;
        for (int i = results; i >= 1; --i) out.values.push_back(detail::ToValue(AsVm(co), -i));
        lua_pop(co, results);
        return out;
    }
    out.status = ResumeResult::Status::Failed;
    const char* msg = lua_tostring(co, -1);
    if (status == LUA_ERRMEM) out.error.message = detail::MemoryErrorText(*e);
    else out.error.message = msg ? msg : std::string("(error object is a ") + luaL_typename(co, -1) + " value)";
    out.error.timedOut = e->deadlineRaised;
    luaL_traceback(from, co, nullptr, 0);
    out.error.stackTrace = lua_tostring(from, -1);
    lua_pop(from, 1);
    lua_pop(co, 1);
    return out;
}

SharedDeadline::SharedDeadline(Domain& domain) : core(detail::CoreOf(domain).self) {
    auto c = core.lock();
    if (!c || !c->Usable()) return;
    // Inside a running call the scope adds nothing: nested calls already share that call's deadline.
    if (c->sharedDeadlines++ == 0 && c->moduleCalls == 0 && c->callTimeLimit.count() > 0) {
        c->deadline = detail::DeadlineNow() + c->callTimeLimit;
        c->deadlineStarted = true;
        c->deadlineRaised = false;
    }
}

SharedDeadline::~SharedDeadline() {
    auto c = core.lock();
    if (!c || c->sharedDeadlines == 0) return;
    // The next outermost call starts a deadline of its own.
    if (--c->sharedDeadlines == 0 && c->moduleCalls == 0) c->deadlineStarted = false;
}

bool SharedDeadline::Expired() const {
    auto c = core.lock();
    if (!c || c->callTimeLimit.count() <= 0) return false;
    return c->deadlineRaised || (c->deadlineStarted && detail::DeadlineNow() > c->deadline);
}

}  // namespace platform::interp
