// Native values in and out of Lua, native functions called from Lua, and the handles native code keeps.
//
// NOTE: Lua is built as C here: lua_error and luaL_check* longjmp over C++ frames. A native function
// body (Thunk) therefore never raises: it reports failure through SetError and returns kRaise, and the
// trampoline raises only after every C++ object of the call is destroyed.

#include "platform/interpreter/Binding.h"

#include "platform/interpreter/detail/Core.h"

#include <cstdio>

namespace platform::interp::detail {
namespace {

// A C++ object living inside a userdata: destroy is set once the object is constructed.
struct NativeHeader {
    // Null from allocation until the object is constructed, and null again once the finalizer has
    // run. Trampoline and ToNative treat a header with null here as holding no object.
    void (*destroy)(void*);
    // Points into the same userdata block, behind this header, so Lua owns the memory and only the
    // destructor call is ours.
    void* object;
};

// Only the addresses of these two variables matter: they are registry keys that no other code can
// produce by accident. Their values are never read.
char kThunkMetatable;
char kNativeMetatables;  // registry key: set of the metatables of native objects

// Checks nothing about the userdata's origin: the fields may be read only once its metatable has
// shown that AllocNative made it.
NativeHeader* HeaderAt(lua_State* L, int index) { return static_cast<NativeHeader*>(lua_touserdata(L, index)); }

// The header of the native object at `index`; null for anything else, a value type or a userdata
// whose bytes the module chose included: only userdata made by AllocNative carry a native metatable.
NativeHeader* NativeAt(lua_State* L, int index) {
    // lua_getmetatable pushes nothing when there is no metatable, so this early return leaves the
    // stack as it was.
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return nullptr;
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kNativeMetatables);
    // The stack goes from metatable, set to set, metatable, so the raw lookup uses the metatable
    // as its key and replaces it with the answer. Two values are left to pop.
    lua_insert(L, -2);
    const bool native = lua_rawget(L, -2) == LUA_TBOOLEAN;
    lua_pop(L, 2);
    return native ? HeaderAt(L, index) : nullptr;
}

// Copying the text can itself run out of memory. That exception is swallowed, because the caller
// is already handling a failure on its way back into Lua.
void NoteError(Core* core, const char* message) noexcept {
    try {
        core->pendingError = message;
    } catch (...) {
    }
}

// The one C function behind every native function; upvalue 1 is the userdata that holds its Thunk.
// A result of 0 or more is the number of values returned to Lua, a negative one becomes a Lua
// error carrying pendingError.
int Trampoline(lua_State* L) {
    Core* core = CoreOf(L);
    NativeHeader* header = NativeAt(L, lua_upvalueindex(1));
    int results = kRaise;
    // A closure can outlive its Thunk: while the state closes, one finalizer may call a function
    // whose userdata was finalized before it.
    if (header && header->destroy) {
        lua_State* saved = core->current;
        // Callbacks made by the body must push onto the stack of this coroutine, not of the main
        // thread, and CallFrame finds it here. Calls nest, so the previous value is kept and put
        // back afterwards.
        core->current = L;
        NativeBody body(*core);
        try {
            // No C++ exception may unwind through Lua's C frames, so each one ends here and
            // becomes a message.
            results = (*static_cast<Thunk*>(header->object))(AsVm(L));
        } catch (const std::exception& e) {
            NoteError(core, e.what());
            results = kRaise;
        } catch (...) {
            NoteError(core, "native function failed");
            results = kRaise;
        }
        core->current = saved;
    } else {
        NoteError(core, "native function is gone");
    }
    // From here on the frame holds only plain pointers and integers, so the jump made by lua_error
    // skips no destructor.
    if (results >= 0) return results;
    // Level 1 is the caller of the native function. The final text reads like "script:12: bad
    // argument #1 to 'name' ...", or has no prefix when the position is unknown.
    luaL_where(L, 1);
    lua_pushlstring(L, core->pendingError.data(), core->pendingError.size());
    // lua_pushlstring has copied the bytes. The text must be cleared before lua_error, which does
    // not return.
    core->pendingError.clear();
    lua_concat(L, 2);
    return lua_error(L);
}

}  // namespace

// Lua copies the main thread's extra space into each new coroutine, so this finds the Core from
// any thread of the state.
Core* CoreOf(lua_State* L) { return *static_cast<Core**>(lua_getextraspace(L)); }

// The __gc metamethod of native objects. It checks its argument because a finalizer is an ordinary
// function and could be called with any value.
int NativeGc(lua_State* L) {
    NativeHeader* h = NativeAt(L, 1);
    if (!h) return luaL_error(L, "finalizer of native objects called on %s", luaL_typename(L, 1));
    if (h->destroy) {
        auto destroy = h->destroy;
        // Cleared before the destructor runs, so a second or nested call finds nothing and the
        // object is destroyed at most once.
        h->destroy = nullptr;
        try {
            destroy(h->object);
        } catch (...) {
        }
    }
    return 0;
}

// Makes one block of header, padding and object, and leaves it on the stack without a metatable.
// The extra `align` bytes cover the largest padding that rounding up can need.
void* AllocNative(lua_State* L, std::size_t size, std::size_t align) {
    auto* h = static_cast<NativeHeader*>(lua_newuserdatauv(L, sizeof(NativeHeader) + size + align, 0));
    h->destroy = nullptr;
    auto raw = reinterpret_cast<std::uintptr_t>(h + 1);
    // Rounds up to the next multiple of align: with raw 1016 and align 16, (1016 + 15) / 16 is 64,
    // and 64 * 16 gives 1024.
    raw = (raw + align - 1) / align * align;
    h->object = reinterpret_cast<void*>(raw);
    return h->object;
}

// Expects the metatable on top of the stack and leaves it there. The set is created on first use
// and holds the metatables themselves as keys, which also keeps them from being collected.
void MarkNativeMetatable(lua_State* L) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kNativeMetatables) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &kNativeMetatables);
    }
    // The metatable lies just below the set. A copy serves as the key, so the original survives
    // the lua_rawset.
    lua_pushvalue(L, -2);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// Has to run before the first PushThunk, which fetches this metatable from the registry by its
// key.
void CreateThunkMetatable(lua_State* L) {
    lua_createtable(L, 0, 3);
    lua_pushcfunction(L, NativeGc);
    lua_setfield(L, -2, "__gc");
    lua_pushliteral(L, "native function");
    lua_setfield(L, -2, "__name");
    // With __metatable set to false, getmetatable in module code returns false and setmetatable
    // raises an error, so __gc stays out of its reach.
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    MarkNativeMetatable(L);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kThunkMetatable);
}

// --- primitives ---

bool IsNoneOrNil(Vm* vm, int index) { return lua_isnoneornil(AsLua(vm), index); }

const char* TypeNameAt(Vm* vm, int index) {
    lua_State* L = AsLua(vm);
    // Prefers the __name of a userdata, so that an error message names the bound type and not just
    // "userdata". Without a string there, the plain Lua type name is used.
    if (lua_type(L, index) == LUA_TUSERDATA && lua_getmetatable(L, index)) {
        lua_pushliteral(L, "__name");
        lua_rawget(L, -2);  // raw: no module code may run while a native function reports
        const char* name = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
        lua_pop(L, 2);  // the name string stays alive: it is interned in the metatable
        if (name) return name;
    }
    return luaL_typename(L, index);
}

bool ToBoolean(Vm* vm, int index) { return lua_toboolean(AsLua(vm), index) != 0; }

bool ToInteger(Vm* vm, int index, std::int64_t& out) {
    lua_State* L = AsLua(vm);
    // Refuses strings such as "5", which lua_tointegerx alone would convert.
    if (lua_type(L, index) != LUA_TNUMBER) return false;
    int ok = 0;
    // A float with an exact integer value passes: 3.0 gives 3, while 3.5 fails and leaves `out`
    // untouched.
    const lua_Integer v = lua_tointegerx(L, index, &ok);
    if (!ok) return false;
    out = v;
    return true;
}

bool ToNumber(Vm* vm, int index, double& out) {
    lua_State* L = AsLua(vm);
    if (lua_type(L, index) != LUA_TNUMBER) return false;
    out = lua_tonumber(L, index);
    return true;
}

bool ToText(Vm* vm, int index, std::string& out) {
    lua_State* L = AsLua(vm);
    const int t = lua_type(L, index);
    if (t != LUA_TSTRING && t != LUA_TNUMBER) return false;
    lua_pushvalue(L, index);  // lua_tolstring turns a number into a string in place: use a copy
    std::size_t size = 0;
    const char* s = lua_tolstring(L, -1, &size);
    // Uses the explicit size, so embedded zero bytes survive, and copies before the pop because
    // Lua owns the characters.
    out.assign(s, size);
    lua_pop(L, 1);
    return true;
}

// Defines the To and Push pair of one value type. On a mismatch To leaves `out` unchanged, and
// nothing is converted between the types.
#define RZ_VALUE_TYPE_ACCESS(Type)                                      \
    bool To##Type(Vm* vm, int index, Type& out) {                       \
        if (const Type* p = TestValueType<Type>(AsLua(vm), index)) {    \
            out = *p;                                                   \
            return true;                                                \
        }                                                               \
        return false;                                                   \
    }                                                                   \
    void Push##Type(Vm* vm, Type v) { NewValueType<Type>(AsLua(vm), v); }
RZ_VALUE_TYPE_ACCESS(Vector2)
RZ_VALUE_TYPE_ACCESS(Vector3)
RZ_VALUE_TYPE_ACCESS(Quaternion)
RZ_VALUE_TYPE_ACCESS(Color)
#undef RZ_VALUE_TYPE_ACCESS

bool ToFunction(Vm* vm, int index, Ref& out) {
    lua_State* L = AsLua(vm);
    // A table with a __call metamethod is refused: only real functions, Lua or C, can be pinned as
    // callbacks.
    if (lua_type(L, index) != LUA_TFUNCTION) return false;
    out = MakeRef(*CoreOf(L), L, index);
    return true;
}

Ref ToRef(Vm* vm, int index) {
    lua_State* L = AsLua(vm);
    if (lua_isnoneornil(L, index)) return Ref{};
    return MakeRef(*CoreOf(L), L, index);
}

// Scalars, strings and the four value types are copied out. Tables, functions, coroutines and
// bound objects are pinned instead and stay shared with the module.
Value ToValue(Vm* vm, int index) {
    lua_State* L = AsLua(vm);
    switch (lua_type(L, index)) {
    case LUA_TNONE:
    case LUA_TNIL: return Value{};
    case LUA_TBOOLEAN: return Value(lua_toboolean(L, index) != 0);
    case LUA_TNUMBER:
        // Keeps Lua's two number kinds apart: 2 arrives as std::int64_t, 2.0 as double.
        if (lua_isinteger(L, index)) return Value(static_cast<std::int64_t>(lua_tointeger(L, index)));
        return Value(static_cast<double>(lua_tonumber(L, index)));
    case LUA_TSTRING: {
        std::size_t size = 0;
        const char* s = lua_tolstring(L, index, &size);
        return Value(std::string(s, size));
    }
    case LUA_TUSERDATA:
        if (auto* v = TestValueType<Vector2>(L, index)) return Value(*v);
        if (auto* v = TestValueType<Vector3>(L, index)) return Value(*v);
        if (auto* v = TestValueType<Quaternion>(L, index)) return Value(*v);
        if (auto* v = TestValueType<Color>(L, index)) return Value(*v);
        [[fallthrough]];
    default: return Value(MakeRef(*CoreOf(L), L, index));
    }
}

void* ToNative(Vm* vm, int index, const void* tag) {
    lua_State* L = AsLua(vm);
    NativeHeader* h = lua_type(L, index) == LUA_TUSERDATA ? HeaderAt(L, index) : nullptr;
    if (!h || !lua_getmetatable(L, index)) return nullptr;
    // The registry holds the metatable of each bound type under its tag's address. The object must
    // carry exactly that table, so a base class never matches a derived type. An unbound tag
    // yields nil, which equals no metatable.
    lua_rawgetp(L, LUA_REGISTRYINDEX, tag);
    const bool same = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return same && h->destroy ? h->object : nullptr;
}

bool IsTable(Vm* vm, int index) { return lua_istable(AsLua(vm), index); }
int AbsIndex(Vm* vm, int index) { return lua_absindex(AsLua(vm), index); }
// Raw, so __len is not called. For a table with holes Lua may return any border, not necessarily
// the highest index.
std::int64_t RawLength(Vm* vm, int index) { return static_cast<std::int64_t>(lua_rawlen(AsLua(vm), index)); }
void PushItem(Vm* vm, int table, std::int64_t i) { lua_rawgeti(AsLua(vm), table, static_cast<lua_Integer>(i)); }
// `table` is resolved while the value is still on top. A relative index must count that value,
// which is why array code takes AbsIndex first.
void SetItem(Vm* vm, int table, std::int64_t i) { lua_rawseti(AsLua(vm), table, static_cast<lua_Integer>(i)); }
void NewArray(Vm* vm, int size) { lua_createtable(AsLua(vm), size, 0); }
void Pop(Vm* vm, int count) { lua_pop(AsLua(vm), count); }

void PushNil(Vm* vm) { lua_pushnil(AsLua(vm)); }
void PushBoolean(Vm* vm, bool b) { lua_pushboolean(AsLua(vm), b ? 1 : 0); }
void PushInteger(Vm* vm, std::int64_t i) { lua_pushinteger(AsLua(vm), static_cast<lua_Integer>(i)); }
void PushNumber(Vm* vm, double d) { lua_pushnumber(AsLua(vm), static_cast<lua_Number>(d)); }
void PushText(Vm* vm, std::string_view s) { lua_pushlstring(AsLua(vm), s.data(), s.size()); }

// Pushes exactly one value in every case, so argument counts stay right: nil stands in for a Ref
// that is empty, dead or from another domain.
void PushRef(Vm* vm, const Ref& r) {
    if (!PushPinned(AsLua(vm), r)) lua_pushnil(AsLua(vm));
}

void PushValue(Vm* vm, const Value& v) {
    std::visit(
        [vm](const auto& x) {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, std::monostate>) PushNil(vm);
            else if constexpr (std::is_same_v<X, bool>) PushBoolean(vm, x);
            else if constexpr (std::is_same_v<X, std::int64_t>) PushInteger(vm, x);
            else if constexpr (std::is_same_v<X, double>) PushNumber(vm, x);
            else if constexpr (std::is_same_v<X, std::string>) PushText(vm, x);
            else if constexpr (std::is_same_v<X, Vector2>) PushVector2(vm, x);
            else if constexpr (std::is_same_v<X, Vector3>) PushVector3(vm, x);
            else if constexpr (std::is_same_v<X, Quaternion>) PushQuaternion(vm, x);
            else if constexpr (std::is_same_v<X, Color>) PushColor(vm, x);
            else if constexpr (std::is_same_v<X, Ref>) PushRef(vm, x);
            else {
                // The remaining alternative is a shared NativeBox. Its virtual Push still knows
                // the concrete type and copies the object into a new userdata.
                if (x) x->Push(vm);
                else PushNil(vm);
            }
        },
        v.raw());
}

void* NewNative(Vm* vm, const void* tag, std::size_t size, std::size_t align) {
    lua_State* L = AsLua(vm);
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, tag) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_pushnil(L);  // a type this domain does not know arrives as nil
        return nullptr;
    }
    void* object = AllocNative(L, size, align);
    // The stack goes from metatable, userdata to userdata, metatable; setting the metatable then
    // pops it and leaves the userdata on top.
    lua_insert(L, -2);
    lua_setmetatable(L, -2);
    return object;
}

// The new userdata must still be on top. If the constructor throws before this call, destroy stays
// null and the finalizer skips the object.
void CommitNative(Vm* vm, void (*destroy)(void*)) { HeaderAt(AsLua(vm), -1)->destroy = destroy; }

// Only stores the text. Nothing is raised until the Thunk returns kRaise to Trampoline.
void SetError(Vm* vm, std::string_view message) {
    Core* core = CoreOf(AsLua(vm));
    core->pendingError.assign(message.data(), message.size());
}

void PushThunk(Vm* vm, Thunk thunk) {
    lua_State* L = AsLua(vm);
    void* p = AllocNative(L, sizeof(Thunk), alignof(Thunk));
    new (p) Thunk(std::move(thunk));
    // Set before the metatable is attached, so the finalizer can destroy the Thunk and its
    // captures from the moment it applies.
    HeaderAt(L, -1)->destroy = &DestroyNative<Thunk>;
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kThunkMetatable);
    lua_setmetatable(L, -2);
    // Pops the userdata into upvalue 1. From then on the closure alone keeps the Thunk alive.
    lua_pushcclosure(L, Trampoline, 1);
}

const void* NativeInRef(const Ref& ref, const void* tag) {
    if (!ref.box()) return nullptr;
    Entry e(ref.box()->core.lock());
    if (!e.ok()) return nullptr;
    lua_State* L = e.Thread();
    if (!PushPinned(L, ref)) return nullptr;
    const void* p = ToNative(AsVm(L), -1, tag);
    lua_pop(L, 1);  // the pinned userdata keeps the object where it is
    return p;
}

// --- calls from native code into pinned functions ---

CallFrame::CallFrame(const Ref& function) {
    if (!function.box()) return;
    core = function.box()->core.lock();
    if (!core || !core->Usable()) {
        // Dropping the core tells the destructor that depth was never raised, so it must not call
        // Leave.
        core.reset();
        return;
    }
    core->DrainDeferred();
    ++core->depth;
    // Inside a native function this is the calling coroutine, otherwise the main thread.
    lua_State* L = core->current ? core->current : core->L;
    base = lua_gettop(L);
    vm = AsVm(L);
    // Lays out the handler at base + 1 and the function at base + 2, with the arguments to follow.
    // If the function cannot be pushed, the handler is removed again and ok() is false, but the
    // core stays set so that Leave balances depth.
    if (!lua_checkstack(L, LUA_MINSTACK) || (PushMessageHandler(L), !PushPinned(L, function))) {
        lua_settop(L, base);
        vm = nullptr;
    }
}

CallFrame::~CallFrame() {
    if (!core) return;
    // Drops the handler, the result and anything else above base while this frame still holds its
    // entry into the domain.
    if (vm) lua_settop(AsLua(vm), base);
    Leave(core.get());
}

bool CallFrame::Call(int argCount) {
    lua_State* L = AsLua(vm);
    int status;
    {
        // The scope ends before the error is reported, so the listener runs outside the module
        // call.
        ModuleCall call(*core);
        status = lua_pcall(L, argCount, 1, base + 1);
    }
    if (status == LUA_OK) return true;
    Error e = PopError(L, status);
    if (core->domain && core->domain->onCallbackError) {
        // This frame may itself lie beneath a native function called from Lua, so a throwing
        // listener must not unwind further.
        try {
            core->domain->onCallbackError(e);
        } catch (...) {
        }
    }
    return false;
}

// For a callback that ran without a Lua error but returned a value of the wrong type; see
// CallPinned.
void CallFrame::Report(std::string message) {
    if (core && core->domain && core->domain->onCallbackError) {
        try {
            core->domain->onCallbackError(Error{std::move(message), {}});
        } catch (...) {
        }
    }
}

// --- pinned values ---

int Core::Pin(lua_State* from, int index) {
    // luaL_ref pops what it stores, so a copy is pushed first. All coroutines share one registry,
    // so `from` may be any of them. Nil takes no slot and is not counted.
    lua_pushvalue(from, index);
    const int ref = luaL_ref(from, LUA_REGISTRYINDEX);
    if (ref != LUA_REFNIL && ref != LUA_NOREF) ++pinned;
    return ref;
}

void Core::Release(int ref) {
    if (ref == LUA_NOREF || ref == LUA_REFNIL) return;
    if (std::this_thread::get_id() != ownerThread) {
        // Touch nothing of the state from here: the owner thread frees it at its next call.
        std::lock_guard lock(deferredMutex);
        deferredReleases.push_back(ref);
        hasDeferred.store(true, std::memory_order_release);
        return;
    }
    // While the state closes, destructors of native objects drop their own Refs. The registry is
    // being torn down then, so nothing is unpinned.
    if (closing || !L) return;
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    --pinned;
}

void Core::DrainDeferred() {
    // Checked without the lock on every call into the domain; a release that races past it is
    // drained by the next call.
    if (!hasDeferred.load(std::memory_order_acquire)) return;
    std::vector<int> refs;
    {
        std::lock_guard lock(deferredMutex);
        // Takes the whole list at once, so the mutex is not held while the slots are freed. The
        // flag is cleared under the same lock that guards the list, so relaxed order is enough.
        refs.swap(deferredReleases);
        hasDeferred.store(false, std::memory_order_relaxed);
    }
    for (int ref : refs) Release(ref);
}

void Core::Close() {
    if (!L) return;
    // Must be set before lua_close, because finalizers run inside it and Release has to see the
    // flag.
    closing = true;
    lua_State* state = L;
    lua_close(state);  // finalizers of native objects run here; their releases are no-ops
    L = nullptr;
    current = nullptr;
    // Releases made during the close did not count down, so the counter is reset here. Queued slot
    // numbers mean nothing without the registry and are dropped as well.
    pinned = 0;
    staticSites = {};
    std::lock_guard lock(deferredMutex);
    deferredReleases.clear();
}

RefBox::~RefBox() {
    // The last copy of a Ref may die on any thread; Release decides whether to free the slot now
    // or to queue it.
    if (auto c = core.lock()) c->Release(ref);
}

Ref MakeRef(Core& core, lua_State* from, int index) {
    // All copies of the Ref share this box, so the slot is released once. It is allocated before
    // the pin, so a failed allocation leaves no slot behind.
    auto box = std::make_shared<RefBox>();
    box->ref = core.Pin(from, index);
    box->core = core.self;  // the Domain owns the Core; handles only watch it
    return Ref(std::move(box));
}

bool PushPinned(lua_State* to, const Ref& r) {
    const auto& box = r.box();
    if (!box) return false;
    auto c = box->core.lock();
    // Slot numbers are valid in one registry only: slot 7 of another domain would name an
    // unrelated value. On failure nothing is pushed.
    if (!c || !c->L || c.get() != CoreOf(to) || box->ref == LUA_NOREF) return false;
    lua_rawgeti(to, LUA_REGISTRYINDEX, box->ref);
    return true;
}

void LeaveLast(Core* core) {
    core->Close();
    // Moved into a local so that the Core is not destroyed while its own member is being changed.
    // The pointer may dangle once this returns.
    const std::shared_ptr<Core> last = std::move(core->keepAlive);  // frees the Core when the Domain is gone
}

}  // namespace platform::interp::detail

namespace platform::interp {

bool Ref::IsAlive() const {
    if (!refBox) return false;
    auto c = refBox->core.lock();
    return c && c->Usable() && refBox->ref != LUA_NOREF;
}

namespace {

// Runs `read` with the referenced value pushed on the running thread's stack, then pops it;
// `fallback` when the reference, its domain or its value is gone. `read` must leave the stack as it
// found it.
template <class R, class Read>
R WithReferenced(const Ref& ref, R fallback, Read&& read) {
    // The entry lasts until the result is copied out and the value popped, so `read` works on a
    // live state throughout.
    if (!ref.box()) return fallback;
    detail::Entry e(ref.box()->core.lock());
    if (!e.ok()) return fallback;
    lua_State* L = e.Thread();
    if (!detail::PushPinned(L, ref)) return fallback;
    R out = read(L);
    lua_pop(L, 1);
    return out;
}

// The value on top of the stack, popped.
Value PopValue(lua_State* L) {
    Value out = detail::ToValue(detail::AsVm(L), -1);
    lua_pop(L, 1);
    return out;
}

}  // namespace

// Gives the plain Lua type name, so a bound object reads "userdata", unlike in TypeNameAt.
std::string Ref::TypeName() const {
    return WithReferenced(*this, std::string("none"), [](lua_State* L) { return std::string(luaL_typename(L, -1)); });
}

Value Ref::Field(std::string_view key) const {
    return WithReferenced(*this, Value{}, [key](lua_State* L) {
        if (lua_type(L, -1) != LUA_TTABLE) return Value{};
        lua_pushlstring(L, key.data(), key.size());
        // A raw read runs no __index metamethod, so an inherited field appears absent. A missing
        // key and a value that is no table both give an empty Value.
        lua_rawget(L, -2);
        return PopValue(L);
    });
}

Value Ref::Item(std::int64_t index) const {
    return WithReferenced(*this, Value{}, [index](lua_State* L) {
        if (lua_type(L, -1) != LUA_TTABLE) return Value{};
        // Counts from 1 like Lua itself, and also ignores metamethods.
        lua_rawgeti(L, -1, static_cast<lua_Integer>(index));
        return PopValue(L);
    });
}

Value Ref::Metatable() const {
    // Returns the real metatable, even where a __metatable field hides it from module code.
    return WithReferenced(*this, Value{}, [](lua_State* L) { return lua_getmetatable(L, -1) ? PopValue(L) : Value{}; });
}

bool Ref::SameAs(const Ref& other) const {
    if (!refBox || !other.refBox) return false;
    // A shared box means the same value without a look at the stack, but a dead reference equals
    // nothing, not even itself.
    if (refBox == other.refBox) return IsAlive();
    detail::Entry e(refBox->core.lock());
    if (!e.ok()) return false;
    lua_State* L = e.Thread();
    if (!detail::PushPinned(L, *this)) return false;
    if (!detail::PushPinned(L, other)) {
        lua_pop(L, 1);
        return false;
    }
    // Pinning one table twice gives two slots, so the values are compared, not the numbers. No
    // __eq runs; equal strings or numbers count as the same.
    const bool same = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return same;
}

std::optional<bool> Value::AsBool() const {
    if (const auto* b = std::get_if<bool>(&data)) return *b;
    return std::nullopt;
}

std::optional<std::int64_t> Value::AsInteger() const {
    if (const auto* i = std::get_if<std::int64_t>(&data)) return *i;
    if (const auto* d = std::get_if<double>(&data)) {
        // The range is tested first because casting a double outside it is undefined. The upper
        // bound, 2^63, is excluded as it does not fit. NaN fails both comparisons. 3.5 casts to 3,
        // which differs from 3.5, so it gives nothing.
        if (*d >= -9.2233720368547758e18 && *d < 9.2233720368547758e18 &&
            static_cast<double>(static_cast<std::int64_t>(*d)) == *d)
            return static_cast<std::int64_t>(*d);
    }
    return std::nullopt;
}

std::optional<double> Value::AsNumber() const {
    if (const auto* d = std::get_if<double>(&data)) return *d;
    // Integers beyond 2^53 may round: 9007199254740993 becomes 9007199254740992.
    if (const auto* i = std::get_if<std::int64_t>(&data)) return static_cast<double>(*i);
    return std::nullopt;
}

std::optional<std::string> Value::AsText() const {
    // A number is not turned into text here, although ToText accepts one as an argument.
    if (const auto* s = std::get_if<std::string>(&data)) return *s;
    return std::nullopt;
}

// Matches the stored alternative exactly: a Vector3 asked for as Vector2 gives nothing.
#define RZ_VALUE_AS(Type)                                                              \
    std::optional<platform::interp::Type> Value::As##Type() const {                    \
        if (const auto* v = std::get_if<platform::interp::Type>(&data)) return *v;     \
        return std::nullopt;                                                           \
    }
RZ_VALUE_AS(Vector2)
RZ_VALUE_AS(Vector3)
RZ_VALUE_AS(Quaternion)
RZ_VALUE_AS(Color)
#undef RZ_VALUE_AS

std::optional<platform::interp::Ref> Value::AsRef() const {
    // The copy shares the pinned slot, so the value stays alive even after this Value is gone.
    if (const auto* r = std::get_if<platform::interp::Ref>(&data)) return *r;
    return std::nullopt;
}

}  // namespace platform::interp
