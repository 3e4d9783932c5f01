// What the module may reach: the libraries offered, text forms without addresses, and the limits on
// its memory and time.
//
// NOTE: these are C functions called by Lua; they may raise (longjmp), so they hold no C++ object
// with a destructor while they can.

#include "platform/interpreter/detail/Core.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

namespace platform::interp::detail {
namespace {

char kObjectIds;  // registry key: weak-keyed table value -> id

// Instructions between two looks at the clock.
constexpr int kHookInstructions = 10000;

std::int64_t IdOf(lua_State* L, int index) {
    index = lua_absindex(L, index);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kObjectIds);
    lua_pushvalue(L, index);
    if (lua_rawget(L, -2) == LUA_TNUMBER) {
        const std::int64_t id = lua_tointeger(L, -1);
        lua_pop(L, 2);
        return id;
    }
    lua_pop(L, 1);
    const std::int64_t id = ++CoreOf(L)->nextObjectId;
    lua_pushvalue(L, index);
    lua_pushinteger(L, id);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    return id;
}

// Calls the library function a wrapper closes over (upvalue 1) with the wrapper's arguments as they
// now stand; returns how many results it left.
int CallWrapped(lua_State* L, int results) {
    const int n = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, n, results);
    return lua_gettop(L);
}

int ToString(lua_State* L) {
    luaL_checkany(L, 1);
    PushSafeText(L, 1);
    return 1;
}

// print goes to the domain's onPrint listener.
int Print(lua_State* L) {
    const int n = lua_gettop(L);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 1; i <= n; ++i) {
        if (i > 1) luaL_addchar(&b, '\t');
        PushSafeText(L, i);
        luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
    std::size_t size = 0;
    const char* text = lua_tolstring(L, -1, &size);
    Core* core = CoreOf(L);
    try {
        if (core->domain && core->domain->onPrint) {
            core->domain->onPrint(std::string_view(text, size));
        } else {
            std::fwrite(text, 1, size, stdout);
            std::fputc('\n', stdout);
        }
    } catch (...) {
    }
    return 0;
}

// string.format: "%s" of a table, function, thread or userdata gives its safe text form; "%p" is
// refused. The scan mirrors Lua's own: flags, width and precision, then the conversion.
int Format(lua_State* L) {
    std::size_t length = 0;
    const char* format = luaL_checklstring(L, 1, &length);
    const int top = lua_gettop(L);
    int arg = 1;
    for (std::size_t i = 0; i < length; ++i) {
        if (format[i] != '%') continue;
        if (++i < length && format[i] == '%') continue;
        while (i < length && format[i] != '\0' && std::strchr("-+ #0123456789.", format[i])) ++i;
        if (i >= length) break;  // Lua reports the bad format
        ++arg;
        if (format[i] == 'p') return luaL_error(L, "bad argument #%d to 'format' (addresses are not available)", arg);
        if (format[i] == 's' && arg <= top && !lua_isstring(L, arg)) {
            PushSafeText(L, arg);
            lua_replace(L, arg);
        }
    }
    return CallWrapped(L, 1);
}

// load() of text only: precompiled chunks are not verified by Lua and could corrupt memory.
int LoadTextOnly(lua_State* L) {
    lua_settop(L, 4);
    const bool hasEnv = !lua_isnone(L, 4) && !lua_isnil(L, 4);
    lua_pushliteral(L, "t");
    lua_replace(L, 3);
    if (!hasEnv) lua_settop(L, 3);  // load tells a missing env from a nil one
    return CallWrapped(L, LUA_MULTRET);
}

// collectgarbage: only what cannot change how the collector works.
int CollectGarbage(lua_State* L) {
    const char* option = luaL_optstring(L, 1, "collect");
    bool allowed = false;
    for (const char* ok : {"collect", "step", "count", "isrunning"}) allowed = allowed || std::strcmp(option, ok) == 0;
    if (!allowed) return luaL_error(L, "collectgarbage option '%s' is not available", option);
    return CallWrapped(L, LUA_MULTRET);
}

lua_Integer RandomInteger() {
    static std::random_device device;
    return static_cast<lua_Integer>((static_cast<std::uint64_t>(device()) << 32) ^ device());
}

// math.randomseed(): Lua's own seeds from the time and the state's address (and returns them).
int RandomSeed(lua_State* L) {
    if (lua_isnone(L, 1)) {
        lua_pushinteger(L, RandomInteger());
        lua_pushinteger(L, RandomInteger());
    }
    CallWrapped(L, 0);
    return 0;
}

// debug.getinfo without "L" and without C functions. "L": Lua 5.4.4 dereferences null line information for it on a stripped
// vararg function (every module chunk of a release image is one).
int GetInfo(lua_State* L) {
    const int whatIndex = lua_type(L, 1) == LUA_TTHREAD ? 3 : 2;
    if (lua_type(L, whatIndex) == LUA_TSTRING && std::strchr(lua_tostring(L, whatIndex), 'L'))
        return luaL_error(L, "debug.getinfo option 'L' is not available");
    // Levels of this thread count from the caller: this wrapper is one more level.
    const int levelIndex = whatIndex - 1;
    if (lua_isinteger(L, levelIndex) && (levelIndex == 1 || lua_tothread(L, 1) == L)) {
        lua_pushinteger(L, lua_tointeger(L, levelIndex) + 1);
        lua_replace(L, levelIndex);
    }
    CallWrapped(L, 1);
    // A running C function (e.g. the unrestricted load under the host's) is not handed out.
    if (lua_istable(L, -1) && lua_getfield(L, -1, "func") != LUA_TNIL && lua_iscfunction(L, -1)) {
        lua_pushnil(L);
        lua_setfield(L, -3, "func");
    }
    lua_pop(L, 1);
    return 1;
}

// True when the current module call is past its deadline. The first check of a call starts its
// deadline: a call reads no clock on entry.
bool Expired(Core& core) {
    if (core.callTimeLimit.count() <= 0 || core.moduleCalls == 0) return false;
    const auto now = DeadlineNow();
    if (!core.deadlineStarted) {
        core.deadline = now + core.callTimeLimit;
        core.deadlineStarted = true;
        return false;
    }
    return now > core.deadline;
}

// A module's message handler, called by Lua while it raises an error. An error raised by the deadline
// hook is raised with hooks off, so past the deadline the handler is skipped: it could loop unchecked.
int GuardedHandler(lua_State* L) {
    if (Expired(*CoreOf(L))) {
        lua_settop(L, 1);
        return 1;
    }
    return CallWrapped(L, 1);
}

int XPCall(lua_State* L) {
    luaL_checkany(L, 2);
    lua_pushvalue(L, 2);
    lua_pushcclosure(L, GuardedHandler, 1);
    lua_replace(L, 2);
    return CallWrapped(L, LUA_MULTRET);
}

// setmetatable without finalizers: Lua runs __gc with hooks off, where no deadline can stop a loop.
int SetMetatable(lua_State* L) {
    if (lua_type(L, 2) == LUA_TTABLE) {
        lua_pushliteral(L, "__gc");
        const bool finalizer = lua_rawget(L, 2) != LUA_TNIL;
        lua_pop(L, 1);
        if (finalizer) return luaL_error(L, "__gc metamethods are not available to the module");
    }
    return CallWrapped(L, 1);
}

// debug.getupvalue of module functions only: the upvalues of the host's C functions are the
// unrestricted library functions they wrap (binary load, "%p").
int GetUpvalue(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    if (lua_iscfunction(L, 1)) return 0;
    return CallWrapped(L, LUA_MULTRET);
}

// Replaces t[name] by a C closure over its old value.
void Wrap(lua_State* L, const char* table, const char* name, lua_CFunction f) {
    if (table) lua_getglobal(L, table);
    else lua_pushglobaltable(L);
    lua_getfield(L, -1, name);
    lua_pushcclosure(L, f, 1);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

// Keeps only `names` of the global table `table`.
void Reduce(lua_State* L, const char* table, std::initializer_list<const char*> names) {
    lua_getglobal(L, table);
    lua_createtable(L, 0, static_cast<int>(names.size()));
    for (const char* name : names) {
        lua_getfield(L, -2, name);
        lua_setfield(L, -2, name);
    }
    lua_setglobal(L, table);
    lua_pop(L, 1);
}

void DeadlineHook(lua_State* L, lua_Debug*) {
    Core* core = CoreOf(L);
    if (!Expired(*core)) {
        if (lua_gethookcount(L) != kHookInstructions) lua_sethook(L, DeadlineHook, LUA_MASKCOUNT, kHookInstructions);
        return;
    }
    // From now on every instruction of this thread fails, so a module pcall cannot swallow the end.
    if (lua_gethookcount(L) != 1) lua_sethook(L, DeadlineHook, LUA_MASKCOUNT, 1);
    core->deadlineRaised = true;
    luaL_where(L, 0);  // in a hook, level 0 is the module function running
    lua_pushfstring(L, "module call exceeded its time limit of %d ms", static_cast<int>(core->callTimeLimit.count()));
    lua_concat(L, 2);
    lua_error(L);
}

}  // namespace

void PushSafeText(lua_State* L, int index) {
    index = lua_absindex(L, index);
    switch (lua_type(L, index)) {
    case LUA_TNIL:
    case LUA_TBOOLEAN:
    case LUA_TNUMBER:
    case LUA_TSTRING: luaL_tolstring(L, index, nullptr); return;
    default: break;
    }
    if (luaL_getmetafield(L, index, "__tostring") != LUA_TNIL) {
        lua_pop(L, 1);
        luaL_tolstring(L, index, nullptr);
        return;
    }
    const std::int64_t id = IdOf(L, index);
    const int nameType = luaL_getmetafield(L, index, "__name");
    if (nameType == LUA_TSTRING) {
        lua_pushfstring(L, "%s: #%I", lua_tostring(L, -1), static_cast<lua_Integer>(id));
        lua_remove(L, -2);
        return;
    }
    if (nameType != LUA_TNIL) lua_pop(L, 1);
    lua_pushfstring(L, "%s: #%I", luaL_typename(L, index), static_cast<lua_Integer>(id));
}

int OpenSandboxLibraries(lua_State* L) {
    const bool withDebug = lua_toboolean(L, 1);
    const luaL_Reg libs[] = {{LUA_GNAME, luaopen_base},          {LUA_COLIBNAME, luaopen_coroutine},
                             {LUA_TABLIBNAME, luaopen_table},    {LUA_STRLIBNAME, luaopen_string},
                             {LUA_MATHLIBNAME, luaopen_math},    {LUA_UTF8LIBNAME, luaopen_utf8},
                             {LUA_OSLIBNAME, luaopen_os}};
    for (const auto& lib : libs) {
        luaL_requiref(L, lib.name, lib.func, 1);
        lua_pop(L, 1);
    }
    if (withDebug) {
        // Reading only: no hooks (the deadline is one), no metatables, upvalues or locals set.
        luaL_requiref(L, LUA_DBLIBNAME, luaopen_debug, 1);
        lua_pop(L, 1);
        Reduce(L, LUA_DBLIBNAME, {"traceback", "getinfo", "getlocal", "getupvalue"});
        Wrap(L, LUA_DBLIBNAME, "getinfo", GetInfo);
        Wrap(L, LUA_DBLIBNAME, "getupvalue", GetUpvalue);
    }
    Reduce(L, LUA_OSLIBNAME, {"clock", "date", "time", "difftime"});
    lua_pushnil(L);
    lua_setfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);  // package.loaded is not offered either
    for (const char* name : {"dofile", "loadfile", "require"}) {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }

    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kObjectIds);

    Wrap(L, nullptr, "load", LoadTextOnly);
    Wrap(L, nullptr, "collectgarbage", CollectGarbage);
    Wrap(L, nullptr, "xpcall", XPCall);
    Wrap(L, nullptr, "setmetatable", SetMetatable);
    Wrap(L, LUA_STRLIBNAME, "format", Format);
    Wrap(L, LUA_MATHLIBNAME, "randomseed", RandomSeed);
    lua_pushcfunction(L, ToString);
    lua_setglobal(L, "tostring");
    lua_pushcfunction(L, Print);
    lua_setglobal(L, "print");
    // The generator was seeded from the state's address: reseed it.
    lua_getglobal(L, LUA_MATHLIBNAME);
    lua_getfield(L, -1, "randomseed");
    lua_call(L, 0, 0);
    lua_pop(L, 1);

    CreateThunkMetatable(L);
    CreateValueTypeMetatables(L);
    return 0;
}

std::string MemoryErrorText(const Core& core) {
    if (core.memoryLimit == 0) return "not enough memory";
    return "not enough memory (the module's memory limit of " + std::to_string(core.memoryLimit >> 20) +
           " MiB is reached)";
}

void* Allocate(void* ud, void* block, std::size_t oldSize, std::size_t newSize) {
    Core* core = static_cast<Core*>(ud);
    if (!block) oldSize = 0;  // then oldSize is the kind of object
    if (newSize == 0) {
        std::free(block);
        core->memoryUsed -= oldSize;
        return nullptr;
    }
    if (core->limitArmed && core->memoryLimit != 0 && newSize > oldSize &&
        core->memoryUsed - oldSize + newSize > core->memoryLimit)
        return nullptr;
    void* out = std::realloc(block, newSize);
    if (out) core->memoryUsed = core->memoryUsed - oldSize + newSize;
    return out;
}

std::chrono::steady_clock::time_point DeadlineNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::chrono::steady_clock::time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

void InstallDeadline(lua_State* L) {
    if (CoreOf(L)->callTimeLimit.count() > 0) lua_sethook(L, DeadlineHook, LUA_MASKCOUNT, kHookInstructions);
}

}  // namespace platform::interp::detail
