#pragma once

// The state behind a Domain, shared (weakly) with every handle into it. Internal to the interpreter.

#include "platform/interpreter/Domain.h"

#include <lua.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform::interp::detail {

// The names Domain::CallStatic was given, kept as interpreter strings (registry references) so that a
// repeated call resolves its method with raw lookups of already-made strings: no hashing of the names
// by the interpreter and no allocation. The last site used is tried first, by comparing the names.
// Bounded: past kMaxMethods further names are resolved uncached.
struct StaticSites {
    static constexpr std::size_t kMaxMethods = 512;
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    struct Type;
    struct Method {
        const Type* type = nullptr;
        std::string_view typeName, methodName;  // the map keys of this site
        int key = LUA_NOREF;       // the method name
        int function = LUA_NOREF;  // the function last found under it, with its parameters
        const void* functionId = nullptr;  // that function's identity (kept alive by `function`)
        int parameterCount = 0;
        bool vararg = false;
    };
    struct Type {
        std::vector<int> segments;  // the dotted name's parts, from the globals down
        std::unordered_map<std::string, Method, TextHash, std::equal_to<>> methods;
    };
    std::unordered_map<std::string, Type, TextHash, std::equal_to<>> types;
    std::size_t methodCount = 0;
    Method* last = nullptr;
};

struct Core {
    lua_State* L = nullptr;
    std::weak_ptr<Core> self;
    Domain* domain = nullptr;       // cleared when the domain goes away
    lua_State* current = nullptr;   // the thread running the innermost native function
    int depth = 0;                  // calls into the domain in progress
    std::atomic<bool> disposing{false};  // no new calls; close when depth drops to 0
    bool closing = false;           // inside lua_close: releases are no-ops
    std::string pendingError;       // message of a native function about to raise
    int pinned = 0;
    std::thread::id ownerThread = std::this_thread::get_id();
    std::mutex deferredMutex;
    std::vector<int> deferredReleases;  // registry refs released on other threads
    std::atomic<bool> hasDeferred{false};  // set with a release into deferredReleases

    // Limits of the module (DomainOptions). The memory budget binds only while module code runs
    // (`limitArmed`): a failed allocation in the host's own API calls would abort the process.
    std::size_t memoryLimit = 0;  // bytes; 0: none
    std::size_t memoryUsed = 0;
    bool limitArmed = false;
    std::chrono::milliseconds callTimeLimit{0};  // 0: none
    int moduleCalls = 0;                          // module calls in progress (nested ones share a deadline)
    // The deadline of the outermost call, started by its first check (the count hook's first firing,
    // within kHookInstructions of module code), so that entering a call costs no clock read. Time spent
    // before that check is bounded the way time between two checks is.
    bool deadlineStarted = false;
    std::chrono::steady_clock::time_point deadline;
    // Set when the deadline hook raises its error; cleared when the next deadline begins. Errors
    // read while it is set are marked timedOut.
    bool deadlineRaised = false;
    int sharedDeadlines = 0;        // SharedDeadline scopes open: outermost calls then keep the running deadline
    std::int64_t nextObjectId = 0;  // ids of values' text forms
    StaticSites staticSites;
    // Set when the Domain goes away while calls into it are in progress: the last one out frees the
    // Core (see Leave), so an entry into the domain needs no reference count of its own.
    std::shared_ptr<Core> keepAlive;

    ~Core() { Close(); }
    bool Usable() const { return L && !disposing.load(); }
    // True inside the outermost call into the domain when no module code runs yet: the main thread's
    // stack is at its base level, where kHandlerSlot and kGlobalsSlot are valid indices. (Inside a
    // function called from Lua, indices count from that function's frame.)
    bool AtBase() const { return depth == 1 && !current; }
    void Close();
    void DrainDeferred();
    int Pin(lua_State* from, int index);  // registry ref to the value at index (of `from`)
    void Release(int ref);
};

inline lua_State* AsLua(Vm* vm) { return reinterpret_cast<lua_State*>(vm); }
inline Vm* AsVm(lua_State* L) { return reinterpret_cast<Vm*>(L); }
Core* CoreOf(lua_State* L);

// One call into module code (a protected call or a resume made by the host): gives the outermost one a
// fresh deadline (unless a SharedDeadline is open) and arms the memory budget for its duration.
class ModuleCall {
public:
    explicit ModuleCall(Core& c) : core(c), wasArmed(c.limitArmed) {
        if (core.moduleCalls++ == 0 && core.sharedDeadlines == 0) {
            core.deadlineStarted = false;
            core.deadlineRaised = false;
        }
        core.limitArmed = true;
    }
    ~ModuleCall() {
        core.limitArmed = wasArmed;
        --core.moduleCalls;
    }
    ModuleCall(const ModuleCall&) = delete;
    ModuleCall& operator=(const ModuleCall&) = delete;

private:
    Core& core;
    bool wasArmed;
};

// While a native function body runs the budget is off: a memory error there would longjmp over C++
// frames. The body's own calls back into the module arm it again.
class NativeBody {
public:
    explicit NativeBody(Core& core) : core(core), wasArmed(core.limitArmed) { core.limitArmed = false; }
    ~NativeBody() { core.limitArmed = wasArmed; }
    NativeBody(const NativeBody&) = delete;
    NativeBody& operator=(const NativeBody&) = delete;

private:
    Core& core;
    bool wasArmed;
};

// Ends one call into the domain (the matching ++depth); the last one out finishes a deferred dispose
// and, when the Domain is gone, frees the Core: `core` may be dangling afterwards.
void LeaveLast(Core* core);
inline void Leave(Core* core) {
    if (--core->depth == 0 && core->disposing) LeaveLast(core);
}

// Marks a call into the domain; the last one out finishes a deferred dispose. Holds the Core without a
// reference count: a Domain destroyed meanwhile hands its Core to `keepAlive` (~Domain).
class Entry {
public:
    explicit Entry(const std::shared_ptr<Core>& c) {
        if (!c || !c->Usable()) return;
        core = c.get();
        if (core->hasDeferred.load(std::memory_order_acquire)) core->DrainDeferred();
        ++core->depth;
    }
    ~Entry() {
        if (core) Leave(core);
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    bool ok() const { return core != nullptr; }
    Core& operator*() const { return *core; }
    Core* operator->() const { return core; }
    // The thread to run on: the one of the running native function, or the main thread.
    lua_State* Thread() const { return core->current ? core->current : core->L; }

private:
    Core* core = nullptr;
};

struct RefBox {
    std::weak_ptr<Core> core;
    int ref = LUA_NOREF;
    ~RefBox();
};

Ref MakeRef(Core& core, lua_State* from, int index);
// Pushes the pinned value onto `to` (nil when inert); false when inert.
bool PushPinned(lua_State* to, const Ref& r);

// Pushes the message handler used by every protected call; returns its index.
int PushMessageHandler(lua_State* L);
// The main thread of every domain keeps that handler and the globals table in its first two stack slots
// from creation on: the outermost call uses them without pushing them (Core::AtBase). (The module cannot
// replace the globals table the registry holds.)
constexpr int kHandlerSlot = 1;
constexpr int kGlobalsSlot = 2;
// After a failed lua_pcall with PushMessageHandler: the error object at the top, popped.
Error PopError(lua_State* L, int status);

// Userdata holding C++ objects (Binding.cpp).
int NativeGc(lua_State* L);
void* AllocNative(lua_State* L, std::size_t size, std::size_t align);
void CreateThunkMetatable(lua_State* L);
// Registers a metatable (at the top of the stack) as one of native objects; only their userdata are
// native objects to the finalizer and the trampoline.
void MarkNativeMetatable(lua_State* L);

// The module's view of values (Sandbox.cpp): text forms without addresses and the libraries offered.
// Pushes the text form of the value at `index`: Lua's own for plain values and for values with a
// __tostring, otherwise the type's name and a small id of the value, never an address.
void PushSafeText(lua_State* L, int index);
// Opens the libraries the module may use (a lua_CFunction: argument 1 is the test-build flag).
int OpenSandboxLibraries(lua_State* L);
// The allocator of every domain's state (ud: its Core), which keeps the memory budget.
void* Allocate(void* ud, void* block, std::size_t oldSize, std::size_t newSize);
// Sets the count hook that ends a module call past its deadline (when the domain has a time limit).
void InstallDeadline(lua_State* L);
// The clock of the deadlines: the monotonic clock read at the kernel's tick (a few milliseconds), which
// costs a fraction of a precise read, at every module call.
std::chrono::steady_clock::time_point DeadlineNow();
// Memory error text, naming the budget when there is one.
std::string MemoryErrorText(const Core& core);

// Value types (LuaValueTypes.cpp): metatables created with the state, exposed by RegisterValueTypes.
void CreateValueTypeMetatables(lua_State* L);
template <class T>
T* TestValueType(lua_State* L, int index);  // Vector2, Vector3, Quaternion, Color
template <class T>
void NewValueType(lua_State* L, const T& value);
void ExposeValueTypes(lua_State* L, int intoTable);

}  // namespace platform::interp::detail
