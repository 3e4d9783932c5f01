// The registry side of a Domain: what each registration records, and the entries for what the
// interpreter offers by itself (the sandbox's libraries, the value types, tables made in Lua).

#include "platform/interpreter/Domain.h"
#include "platform/interpreter/detail/Core.h"

#include <algorithm>
#include <string>
#include <vector>

namespace platform::interp {
namespace {

using Kind = SurfaceEntry::Kind;

// The string keys of the table on top of the stack, sorted (a table's order is not stable).
std::vector<std::string> SortedKeys(lua_State* L) {
    std::vector<std::string> keys;
    // Taken before the nil is pushed, because a relative index such as -1 would stop naming the
    // table once keys and values sit above it.
    const int table = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, table)) {
        // Drops the value but leaves the key, which the next lua_next needs to find its place.
        lua_pop(L, 1);
        // The type test comes first because lua_tostring rewrites a number key in place as a
        // string, which would confuse the following lua_next.
        if (lua_type(L, -1) == LUA_TSTRING) keys.emplace_back(lua_tostring(L, -1));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The parameters of the function on top of the stack: names and "any" for a Lua function, "..." for
// one that takes any count (and for a native function, whose parameters Lua does not know).
void DescribeFunction(lua_State* L, SurfaceEntry& entry) {
    lua_Debug ar{};
    // The ">" option makes lua_getinfo pop the function it describes, so a copy is handed over and
    // the original stays on top for lua_getlocal and the caller.
    lua_pushvalue(L, -1);
    lua_getinfo(L, ">Su", &ar);
    if (ar.what && std::string_view(ar.what) == "C") {
        entry.parameters = {"..."};
        return;
    }
    for (int i = 1; i <= ar.nparams; ++i) {
        // With a null activation record, lua_getlocal reads parameter names from the function on
        // top of the stack and leaves it there. The name is null when the chunk carries no debug
        // information, hence fallbacks such as "arg1".
        const char* name = lua_getlocal(L, nullptr, i);
        entry.parameterNames.emplace_back(name ? name : "arg" + std::to_string(i));
        entry.parameters.emplace_back("any");
    }
    // Adds no matching name, so function(a, b, ...) ends with two parameterNames but three
    // parameters.
    if (ar.isvararg) entry.parameters.emplace_back("...");
}

}  // namespace

// Splits at the last dot: "A.B.C" gives owner "A.B" and name "C", while a name without a dot
// leaves the owner unset.
SurfaceEntry Domain::EntryAt(std::string_view fullName, Kind kind) {
    SurfaceEntry entry;
    entry.kind = kind;
    const std::size_t dot = fullName.rfind('.');
    if (dot == std::string_view::npos) {
        entry.name = std::string(fullName);
    } else {
        entry.owner = std::string(fullName.substr(0, dot));
        entry.name = std::string(fullName.substr(dot + 1));
    }
    return entry;
}

// Adds the entry only when the registration succeeded and hands the status back unchanged, so a
// failed registration leaves no trace in the registry.
Status Domain::Recorded(Status status, SurfaceEntry entry) {
    if (status) registry.Add(std::move(entry));
    return status;
}

void Domain::RecordSandbox() {
    detail::Entry e(core);
    if (!e.ok()) return;
    lua_State* L = e.Thread();
    // The thread may be that of a running native function with values of its own, so indices count
    // from this base and the stack is cut back to it at the end.
    const int base = lua_gettop(L);
    // Kept as a copy so that the caller's area can be restored after the sandbox entries are
    // added.
    const std::string area = registry.Area();
    registry.SetArea("Lua standard library");
    lua_pushglobaltable(L);
    for (const std::string& key : SortedKeys(L)) {
        lua_getfield(L, base + 1, key.c_str());
        SurfaceEntry entry = EntryAt(key, Kind::Library);
        entry.result = luaL_typename(L, -1);
        // _G is a field of the globals table that refers to that same table, so expanding it would
        // list every global a second time.
        if (lua_istable(L, -1) && key != "_G") {
            for (const std::string& member : SortedKeys(L)) {
                SurfaceEntry field = EntryAt(key + "." + member, Kind::Library);
                // Here -1 is still the library table; the field lands above it and is popped
                // before the next member.
                lua_getfield(L, -1, member.c_str());
                field.result = luaL_typename(L, -1);
                lua_pop(L, 1);
                registry.Add(std::move(field));
            }
        }
        lua_pop(L, 1);
        registry.Add(std::move(entry));
    }
    lua_settop(L, base);
    registry.SetArea(area);
}

void Domain::RecordTableFields(std::string_view fullName, const Ref& table) {
    detail::Entry e(core);
    if (!e.ok()) return;
    lua_State* L = e.Thread();
    const int base = lua_gettop(L);
    detail::PushRef(detail::AsVm(L), table);
    // lua_getmetatable pushes nothing when there is no metatable, so inside the branch the table
    // is still on top, as SortedKeys expects. A table with a metatable is skipped, and the
    // lua_getfield below therefore runs no __index.
    if (lua_istable(L, -1) && !lua_getmetatable(L, -1)) {
        for (const std::string& key : SortedKeys(L)) {
            lua_getfield(L, base + 1, key.c_str());
            SurfaceEntry entry = EntryAt(std::string(fullName) + "." + key, Kind::Function);
            if (lua_isfunction(L, -1)) {
                DescribeFunction(L, entry);
            } else {
                entry.kind = Kind::Value;
                entry.result = luaL_typename(L, -1);
            }
            registry.Add(std::move(entry));
            // Leaves just the table, ready for the next key.
            lua_settop(L, base + 1);
        }
    }
    lua_settop(L, base);
}

void Domain::RecordValueTypes(std::string_view prefix) {
    struct Described {
        const char* type;
        std::vector<const char*> fields;         // number fields, read and write
        std::vector<const char*> readOnly;       // number fields the value computes
        const char* same;                        // a field giving a value of the same type
        std::vector<const char*> constants;
        std::vector<const char*> functions;      // Type.Name(...) and value:Name(...)
    };
    // Written out by hand, not read from the Lua state, so a change to what the value types offer
    // must be repeated here.
    const Described types[] = {
        {"Vector2", {"x", "y"}, {"magnitude", "sqrMagnitude"}, "normalized",
         {"zero", "one", "up", "down", "left", "right"}, {"new", "Dot", "Distance", "Magnitude", "Normalize", "Lerp"}},
        {"Vector3", {"x", "y", "z"}, {"magnitude", "sqrMagnitude"}, "normalized",
         {"zero", "one", "up", "down", "left", "right", "forward", "back"},
         {"new", "Dot", "Cross", "Distance", "Magnitude", "Normalize", "Lerp"}},
        {"Quaternion", {"x", "y", "z", "w"}, {}, "inverse", {"identity"}, {"new", "Euler", "Dot", "Inverse", "AngleAxis"}},
        {"Color", {"r", "g", "b", "a"}, {}, nullptr, {"white", "black", "clear", "red", "green", "blue"}, {"new"}},
    };
    // An empty prefix gives "Vector2", and the prefix "Game" gives "Game.Vector2".
    const std::string owner = prefix.empty() ? std::string() : std::string(prefix) + ".";
    for (const Described& t : types) {
        const std::string type = owner + t.type;
        registry.Add(EntryAt(type, Kind::Type));
        auto add = [&](Kind kind, const char* name, std::string result, bool writable) {
            SurfaceEntry entry = EntryAt(type + "." + name, kind);
            entry.result = std::move(result);
            entry.writable = writable;
            if (kind == Kind::StaticFunction) entry.parameters = {"..."};
            registry.Add(std::move(entry));
        };
        for (const char* f : t.fields) add(Kind::Property, f, "number", true);
        for (const char* f : t.readOnly) add(Kind::Property, f, "number", false);
        // The result is the qualified type name, so with the prefix "Game" the property normalized
        // of Vector3 yields "Game.Vector3". Color has no such field and is passed over.
        if (t.same) add(Kind::Property, t.same, type, false);
        for (const char* c : t.constants) add(Kind::StaticProperty, c, type, false);
        for (const char* f : t.functions) add(Kind::StaticFunction, f, "", false);
    }
}

}  // namespace platform::interp
