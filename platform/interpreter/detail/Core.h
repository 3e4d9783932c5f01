#pragma once

// The state behind a Domain, shared (weakly) with every handle into it. Internal to the interpreter.

#include "platform/interpreter/Domain.h"

#include <lua.hpp>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::interp::detail {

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

    ~Core() { Close(); }
    bool Usable() const { return L && !disposing.load(); }
    void Close();
    void DrainDeferred();
    int Pin(lua_State* from, int index);  // registry ref to the value at index (of `from`)
    void Release(int ref);
};

inline lua_State* AsLua(Vm* vm) { return reinterpret_cast<lua_State*>(vm); }
inline Vm* AsVm(lua_State* L) { return reinterpret_cast<Vm*>(L); }
Core* CoreOf(lua_State* L);

// Marks a call into the domain; the last one out finishes a deferred dispose.
class Entry {
public:
    explicit Entry(std::shared_ptr<Core> c);
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    bool ok() const { return core != nullptr; }
    Core& operator*() const { return *core; }
    Core* operator->() const { return core.get(); }
    // The thread to run on: the one of the running native function, or the main thread.
    lua_State* Thread() const { return core->current ? core->current : core->L; }

private:
    std::shared_ptr<Core> core;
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
// After a failed lua_pcall with PushMessageHandler: the error object at the top, popped.
Error PopError(lua_State* L, int status);

// Userdata holding C++ objects (Binding.cpp).
int NativeGc(lua_State* L);
void* AllocNative(lua_State* L, std::size_t size, std::size_t align);
void CreateThunkMetatable(lua_State* L);

// Value types (LuaValueTypes.cpp): metatables created with the state, exposed by RegisterValueTypes.
void CreateValueTypeMetatables(lua_State* L);
template <class T>
T* TestValueType(lua_State* L, int index);  // Vector2, Vector3, Quaternion, Color
template <class T>
void NewValueType(lua_State* L, const T& value);
void ExposeValueTypes(lua_State* L, int intoTable);

}  // namespace platform::interp::detail
