// Vector2, Vector3, Quaternion and Color in Lua: full userdata holding the C++ struct, one shared
// metatable per type (in the registry from the state's creation, so native code can pass them before the
// module sees the type tables). Arithmetic makes new values; fields x, y, z, w (r, g, b, a) can be set.

#include "platform/interpreter/detail/Core.h"

#include <cstdio>
#include <cstring>
#include <span>
#include <type_traits>

namespace platform::interp::detail {
namespace {

// What the templates below need to know about a type. kFields must follow the order of the
// struct's members, because a name's position is used as an index into its floats.
template <class T>
struct Traits;
template <>
struct Traits<Vector2> {
    static constexpr const char* kName = "Vector2";
    static constexpr const char* kFields[] = {"x", "y"};
    // Only the address matters: it is the registry key of the metatable shared by the type's
    // instances.
    static inline char key;
};
template <>
struct Traits<Vector3> {
    static constexpr const char* kName = "Vector3";
    static constexpr const char* kFields[] = {"x", "y", "z"};
    static inline char key;
};
template <>
struct Traits<Quaternion> {
    static constexpr const char* kName = "Quaternion";
    static constexpr const char* kFields[] = {"x", "y", "z", "w"};
    static inline char key;
};
template <>
struct Traits<Color> {
    static constexpr const char* kName = "Color";
    static constexpr const char* kFields[] = {"r", "g", "b", "a"};
    static inline char key;
};

template <class T>
constexpr int kFieldCount = sizeof(Traits<T>::kFields) / sizeof(Traits<T>::kFields[0]);

char kStaticsKey[4];  // registry keys of the type tables, one per type, in the order above
// Separate from Traits<T>::key because each type has two registry entries, its type table and its
// instances' metatable.
template <class T>
void* StaticsKey();
template <>
void* StaticsKey<Vector2>() { return &kStaticsKey[0]; }
template <>
void* StaticsKey<Vector3>() { return &kStaticsKey[1]; }
template <>
void* StaticsKey<Quaternion>() { return &kStaticsKey[2]; }
template <>
void* StaticsKey<Color>() { return &kStaticsKey[3]; }

// Views the struct as an array of floats. The size check stops the build when a member is added
// without its name in kFields, or when there is padding.
template <class T>
float* Fields(T& v) {
    static_assert(sizeof(T) == sizeof(float) * kFieldCount<T>);
    return reinterpret_cast<float*>(&v);
}
template <class T>
const float* Fields(const T& v) {
    return Fields(const_cast<T&>(v));
}

// luaL_typeerror raises a Lua error and does not return, so the reference is never made from null.
template <class T>
T& Check(lua_State* L, int index) {
    T* p = TestValueType<T>(L, index);
    if (!p) luaL_typeerror(L, index, Traits<T>::kName);
    return *p;
}

float CheckFloat(lua_State* L, int index) { return static_cast<float>(luaL_checknumber(L, index)); }

// Gives the position of a field name, or -1. The type is tested first because lua_tostring would
// turn a number key into a string in place on the stack.
template <class T>
int FieldIndex(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TSTRING) return -1;
    const char* k = lua_tostring(L, index);
    for (int i = 0; i < kFieldCount<T>; ++i)
        if (std::strcmp(k, Traits<T>::kFields[i]) == 0) return i;
    return -1;
}

// `first` is the stack index of the first component. Missing or nil components keep what T v{}
// gives them, so (1, nil, 3) sets only the first and third.
template <class T>
int Construct(lua_State* L, int first) {
    T v{};
    float* f = Fields(v);
    for (int i = 0; i < kFieldCount<T>; ++i)
        if (!lua_isnoneornil(L, first + i)) f[i] = CheckFloat(L, first + i);
    NewValueType<T>(L, v);
    return 1;
}

template <class T>
int New(lua_State* L) { return Construct<T>(L, 1); }
template <class T>
int Call(lua_State* L) { return Construct<T>(L, 2); }  // Vector3(x, y, z): the table comes first

template <class T>
bool IsVectorLike() { return std::is_same_v<T, Vector2> || std::is_same_v<T, Vector3>; }

// Looks for a stored field first, then a computed property, then an entry of the type table. An
// unknown name ends as nil, not as an error.
template <class T>
int Index(lua_State* L) {
    T& v = Check<T>(L, 1);
    if (int i = FieldIndex<T>(L, 2); i >= 0) {
        lua_pushnumber(L, Fields(v)[i]);
        return 1;
    }
    if constexpr (std::is_same_v<T, Vector2> || std::is_same_v<T, Vector3>) {
        if (lua_type(L, 2) == LUA_TSTRING) {
            const char* k = lua_tostring(L, 2);
            if (std::strcmp(k, "magnitude") == 0) return lua_pushnumber(L, v.Magnitude()), 1;
            if (std::strcmp(k, "sqrMagnitude") == 0) return lua_pushnumber(L, T::Dot(v, v)), 1;
            if (std::strcmp(k, "normalized") == 0) return NewValueType<T>(L, v.Normalized()), 1;
        }
    }
    if constexpr (std::is_same_v<T, Quaternion>) {
        if (lua_type(L, 2) == LUA_TSTRING && std::strcmp(lua_tostring(L, 2), "inverse") == 0)
            return NewValueType<T>(L, v.Inverse()), 1;
    }
    // Methods: v:Dot(w) is Vector3.Dot(v, w).
    lua_rawgetp(L, LUA_REGISTRYINDEX, StaticsKey<T>());
    // The raw lookup bypasses the type table's own __index, so constants are not found through an
    // instance: v.Dot is a function, but v.zero is nil.
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    return 1;
}

// Changes the struct inside the userdata, so other Lua variables holding the same value see the
// change. Only stored fields are accepted; assigning to a computed one such as magnitude raises
// the error.
template <class T>
int NewIndex(lua_State* L) {
    T& v = Check<T>(L, 1);
    const int i = FieldIndex<T>(L, 2);
    // The key may be of any type, so its text form is pushed first and then read from the top of
    // the stack; the comma operator fixes that order.
    if (i < 0) return luaL_error(L, "%s has no field '%s'", Traits<T>::kName, (PushSafeText(L, 2), lua_tostring(L, -1)));
    Fields(v)[i] = CheckFloat(L, 3);
    return 0;
}

// Uses TestValueType instead of Check because Lua may call this with userdata of another type on
// one side; such a comparison is false, not an error.
template <class T>
int Eq(lua_State* L) {
    T* a = TestValueType<T>(L, 1);
    T* b = TestValueType<T>(L, 2);
    lua_pushboolean(L, a && b && *a == *b);
    return 1;
}

template <class T>
int ToString(lua_State* L) {
    T& v = Check<T>(L, 1);
    char buf[160];
    int n = std::snprintf(buf, sizeof buf, "(");
    for (int i = 0; i < kFieldCount<T>; ++i)
        n += std::snprintf(buf + n, sizeof buf - n, i ? ", %.2f" : "%.2f", static_cast<double>(Fields(v)[i]));
    std::snprintf(buf + n, sizeof buf - n, ")");
    lua_pushstring(L, buf);
    return 1;
}

// Component-wise arithmetic shared by vectors and colours.
template <class T>
T Combine(const T& a, const T& b, float sign) {
    // A sign of 1 adds and -1 subtracts: (5, 2) and (3, 4) with -1 give (2, -2).
    T out = a;
    for (int i = 0; i < kFieldCount<T>; ++i) Fields(out)[i] = Fields(a)[i] + sign * Fields(b)[i];
    return out;
}
template <class T>
T Scale(const T& a, float s) {
    // Works on a copy, so the operand, which is the memory of a live Lua value, stays as it was.
    T out = a;
    for (int i = 0; i < kFieldCount<T>; ++i) Fields(out)[i] *= s;
    return out;
}

template <class T>
int Add(lua_State* L) { return NewValueType<T>(L, Combine(Check<T>(L, 1), Check<T>(L, 2), 1.0f)), 1; }
template <class T>
int Sub(lua_State* L) { return NewValueType<T>(L, Combine(Check<T>(L, 1), Check<T>(L, 2), -1.0f)), 1; }
template <class T>
int Unm(lua_State* L) { return NewValueType<T>(L, Scale(Check<T>(L, 1), -1.0f)), 1; }
// Multiplies by the reciprocal. A zero divisor raises no Lua error: nonzero components become
// infinite and zero ones NaN.
template <class T>
int Div(lua_State* L) { return NewValueType<T>(L, Scale(Check<T>(L, 1), 1.0f / CheckFloat(L, 2))), 1; }

// Lua calls this with the number on either side, so 2 * v and v * 2 are told apart by the first
// argument's type.
template <class T>
int Mul(lua_State* L) {
    if (lua_type(L, 1) == LUA_TNUMBER) return NewValueType<T>(L, Scale(Check<T>(L, 2), CheckFloat(L, 1))), 1;
    T& a = Check<T>(L, 1);
    if (lua_type(L, 2) == LUA_TNUMBER) return NewValueType<T>(L, Scale(a, CheckFloat(L, 2))), 1;
    // Colours multiply by component: (1, 0.5, 0, 1) times (0.5, 0.5, 1, 1) is (0.5, 0.25, 0, 1).
    // Two vectors have no product here and reach the type error below.
    if constexpr (std::is_same_v<T, Color>) {
        const Color& b = Check<Color>(L, 2);
        return NewValueType<Color>(L, Color{a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}), 1;
    }
    return luaL_typeerror(L, 2, "number");
}

// The quaternion must be on the left. For v * q Lua picks the vector's __mul, which refuses a
// quaternion.
int QuaternionMul(lua_State* L) {
    const Quaternion& q = Check<Quaternion>(L, 1);
    if (Quaternion* r = TestValueType<Quaternion>(L, 2)) return NewValueType<Quaternion>(L, q * *r), 1;
    if (Vector3* v = TestValueType<Vector3>(L, 2)) return NewValueType<Vector3>(L, q * *v), 1;
    return luaL_typeerror(L, 2, "Quaternion or Vector3");
}

template <class T>
int Dot(lua_State* L) { return lua_pushnumber(L, T::Dot(Check<T>(L, 1), Check<T>(L, 2))), 1; }
template <class T>
int Distance(lua_State* L) { return lua_pushnumber(L, (Check<T>(L, 1) - Check<T>(L, 2)).Magnitude()), 1; }
template <class T>
int Magnitude(lua_State* L) { return lua_pushnumber(L, Check<T>(L, 1).Magnitude()), 1; }
template <class T>
int Normalize(lua_State* L) { return NewValueType<T>(L, Check<T>(L, 1).Normalized()), 1; }
template <class T>
int Lerp(lua_State* L) {
    const T& a = Check<T>(L, 1);
    const T& b = Check<T>(L, 2);
    float t = CheckFloat(L, 3);
    // Keeps the result between the two ends: from (0, 0) to (10, 0), t = 0.25 gives (2.5, 0) and t
    // = 3 gives (10, 0).
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return NewValueType<T>(L, a + (b - a) * t), 1;
}
int Cross(lua_State* L) {
    return NewValueType<Vector3>(L, Vector3::Cross(Check<Vector3>(L, 1), Check<Vector3>(L, 2))), 1;
}
int Euler(lua_State* L) {
    // Accepts one Vector3 or three numbers. The test that does not raise comes first, so that a
    // number can fall through to the second form.
    if (Vector3* v = TestValueType<Vector3>(L, 1)) return NewValueType<Quaternion>(L, Quaternion::Euler(v->x, v->y, v->z)), 1;
    return NewValueType<Quaternion>(L, Quaternion::Euler(CheckFloat(L, 1), CheckFloat(L, 2), CheckFloat(L, 3))), 1;
}
int QuaternionDot(lua_State* L) {
    return lua_pushnumber(L, Quaternion::Dot(Check<Quaternion>(L, 1), Check<Quaternion>(L, 2))), 1;
}
int Inverse(lua_State* L) { return NewValueType<Quaternion>(L, Check<Quaternion>(L, 1).Inverse()), 1; }
int AngleAxis(lua_State* L) {
    // Turns degrees into half the angle in radians, hence 360 and not 180. For 90 degrees about
    // (0, 1, 0) it is about 0.785, giving (0, 0.707, 0, 0.707).
    const float half = CheckFloat(L, 1) * 3.14159265358979323846f / 360.0f;
    // The axis is scaled to length 1 because its components go straight into the quaternion, whose
    // length would otherwise depend on the axis given.
    const Vector3 axis = Check<Vector3>(L, 2).Normalized();
    const float s = std::sin(half);
    return NewValueType<Quaternion>(L, Quaternion{axis.x * s, axis.y * s, axis.z * s, std::cos(half)}), 1;
}

// Sized for the types with four fields; for the shorter ones the remaining floats stay zero and
// are not copied.
struct Constant {
    const char* name;
    float values[4];
};

// The __index of a type table, so Lua calls it only for keys the table itself lacks. Returning no
// result for an unknown name reads as nil in Lua.
template <class T>
int ConstantIndex(lua_State* L) {
    static const Constant kVector2[] = {{"zero", {0, 0}}, {"one", {1, 1}}, {"up", {0, 1}}, {"down", {0, -1}},
                                        {"left", {-1, 0}}, {"right", {1, 0}}};
    static const Constant kVector3[] = {{"zero", {0, 0, 0}},  {"one", {1, 1, 1}},    {"up", {0, 1, 0}},
                                        {"down", {0, -1, 0}}, {"left", {-1, 0, 0}},  {"right", {1, 0, 0}},
                                        {"forward", {0, 0, 1}}, {"back", {0, 0, -1}}};
    static const Constant kQuaternion[] = {{"identity", {0, 0, 0, 1}}};
    static const Constant kColor[] = {{"white", {1, 1, 1, 1}}, {"black", {0, 0, 0, 1}}, {"clear", {0, 0, 0, 0}},
                                      {"red", {1, 0, 0, 1}},   {"green", {0, 1, 0, 1}}, {"blue", {0, 0, 1, 1}}};
    std::span<const Constant> table;
    if constexpr (std::is_same_v<T, Vector2>) table = kVector2;
    else if constexpr (std::is_same_v<T, Vector3>) table = kVector3;
    else if constexpr (std::is_same_v<T, Quaternion>) table = kQuaternion;
    else table = kColor;
    if (lua_type(L, 2) == LUA_TSTRING) {
        const char* k = lua_tostring(L, 2);
        for (const auto& c : table) {
            if (std::strcmp(c.name, k) != 0) continue;
            T v{};
            std::memcpy(Fields(v), c.values, sizeof(float) * kFieldCount<T>);
            return NewValueType<T>(L, v), 1;  // a fresh value each time: fields are writable
        }
    }
    return 0;
}

// Expects the target table at the top of the stack and leaves it there, so calls can follow one
// another.
void SetFunction(lua_State* L, const char* name, lua_CFunction f) {
    lua_pushcfunction(L, f);
    lua_setfield(L, -2, name);
}

// Builds both registry entries of a type and leaves the stack as it found it, since each
// lua_rawsetp pops the finished table.
template <class T>
void CreateType(lua_State* L, const luaL_Reg* statics) {
    // The type table: constructor, static functions, constants.
    lua_newtable(L);
    SetFunction(L, "new", New<T>);
    // `statics` ends with a null name and may itself be null, as it is for Color.
    for (const luaL_Reg* r = statics; r && r->name; ++r) SetFunction(L, r->name, r->func);
    lua_createtable(L, 0, 3);
    SetFunction(L, "__call", Call<T>);
    SetFunction(L, "__index", ConstantIndex<T>);
    lua_pushstring(L, Traits<T>::kName);
    lua_setfield(L, -2, "__name");
    // With a __metatable field of false, getmetatable in Lua returns false instead of the table,
    // and setmetatable on the type table raises an error.
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_setmetatable(L, -2);
    lua_rawsetp(L, LUA_REGISTRYINDEX, StaticsKey<T>());

    // The instances' metatable.
    lua_newtable(L);
    lua_pushstring(L, Traits<T>::kName);
    lua_setfield(L, -2, "__name");
    SetFunction(L, "__index", Index<T>);
    SetFunction(L, "__newindex", NewIndex<T>);
    SetFunction(L, "__eq", Eq<T>);
    SetFunction(L, "__tostring", ToString<T>);
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    // Operators differ by type: quaternions only multiply, colours add, subtract and multiply, and
    // vectors also divide and negate. An operator left out here is a Lua error on that type.
    if constexpr (std::is_same_v<T, Quaternion>) {
        SetFunction(L, "__mul", QuaternionMul);
    } else {
        SetFunction(L, "__add", Add<T>);
        SetFunction(L, "__sub", Sub<T>);
        SetFunction(L, "__mul", Mul<T>);
        if constexpr (!std::is_same_v<T, Color>) {
            SetFunction(L, "__div", Div<T>);
            SetFunction(L, "__unm", Unm<T>);
        }
    }
    lua_rawsetp(L, LUA_REGISTRYINDEX, &Traits<T>::key);
}

}  // namespace

// Recognises a value by the identity of its metatable, not by its name, and returns null instead
// of raising. The pointer refers to memory owned by Lua, so the userdata must stay reachable while
// it is used.
template <class T>
T* TestValueType(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return nullptr;
    lua_rawgetp(L, LUA_REGISTRYINDEX, &Traits<T>::key);
    const bool same = lua_rawequal(L, -1, -2);
    // Both metatables are popped before `index` is used again, which keeps a negative index
    // correct.
    lua_pop(L, 2);
    return same ? static_cast<T*>(lua_touserdata(L, index)) : nullptr;
}

// Leaves the new value on top of the stack. The struct is copied as bytes and the metatable has no
// __gc, so T must be trivially copyable and need no destructor.
template <class T>
void NewValueType(lua_State* L, const T& value) {
    void* p = lua_newuserdatauv(L, sizeof(T), 0);
    std::memcpy(p, &value, sizeof(T));
    lua_rawgetp(L, LUA_REGISTRYINDEX, &Traits<T>::key);
    lua_setmetatable(L, -2);
}

// Core.h only declares these templates, so other source files link against the instances made
// here. A further type needs its own pair, besides Traits and StaticsKey.
template Vector2* TestValueType<Vector2>(lua_State*, int);
template Vector3* TestValueType<Vector3>(lua_State*, int);
template Quaternion* TestValueType<Quaternion>(lua_State*, int);
template Color* TestValueType<Color>(lua_State*, int);
template void NewValueType<Vector2>(lua_State*, const Vector2&);
template void NewValueType<Vector3>(lua_State*, const Vector3&);
template void NewValueType<Quaternion>(lua_State*, const Quaternion&);
template void NewValueType<Color>(lua_State*, const Color&);

// Must run before the first NewValueType: without the registry entry a value would get no
// metatable, and TestValueType would not recognise it.
void CreateValueTypeMetatables(lua_State* L) {
    static const luaL_Reg kVector2[] = {{"Dot", Dot<Vector2>},           {"Distance", Distance<Vector2>},
                                        {"Magnitude", Magnitude<Vector2>}, {"Normalize", Normalize<Vector2>},
                                        {"Lerp", Lerp<Vector2>},         {nullptr, nullptr}};
    static const luaL_Reg kVector3[] = {{"Dot", Dot<Vector3>},           {"Cross", Cross},
                                        {"Distance", Distance<Vector3>}, {"Magnitude", Magnitude<Vector3>},
                                        {"Normalize", Normalize<Vector3>}, {"Lerp", Lerp<Vector3>},
                                        {nullptr, nullptr}};
    static const luaL_Reg kQuaternion[] = {{"Euler", Euler},   {"Dot", QuaternionDot}, {"Inverse", Inverse},
                                           {"AngleAxis", AngleAxis}, {nullptr, nullptr}};
    CreateType<Vector2>(L, kVector2);
    CreateType<Vector3>(L, kVector3);
    CreateType<Quaternion>(L, kQuaternion);
    CreateType<Color>(L, nullptr);
}

void ExposeValueTypes(lua_State* L, int intoTable) {
    // Made absolute because the push in the loop shifts negative indices: -1 would then mean the
    // type table just pushed.
    intoTable = lua_absindex(L, intoTable);
    const std::pair<const char*, void*> types[] = {{"Vector2", StaticsKey<Vector2>()},
                                                   {"Vector3", StaticsKey<Vector3>()},
                                                   {"Quaternion", StaticsKey<Quaternion>()},
                                                   {"Color", StaticsKey<Color>()}};
    for (const auto& [name, key] : types) {
        // Hands out the very table kept in the registry, so the module's Vector3 and the method
        // lookup in Index share one table.
        lua_rawgetp(L, LUA_REGISTRYINDEX, key);
        lua_setfield(L, intoTable, name);
    }
}

}  // namespace platform::interp::detail
