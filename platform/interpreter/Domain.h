#pragma once

#include "platform/interpreter/Binding.h"
#include "platform/interpreter/Result.h"
#include "platform/interpreter/Value.h"

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::interp {

struct DomainOptions {
    // The host's compilation flags. Lua has a single execution mode, so they are only kept (flags()).
    std::uint32_t compileFlags = 4;
    // Test builds also open the reading half of Lua's debug library to the module.
    bool testBuild = false;
    // Memory the module's state may hold, in bytes (0: no limit). Past it an allocation made by module
    // code fails as a Lua memory error.
    std::size_t memoryLimitBytes = std::size_t{1} << 30;
    // Wall time each call into the module may take, nested calls included (0: no limit). Past it the
    // module's code raises an error at its next instructions, which the module cannot catch for good.
    std::chrono::milliseconds callTimeLimit{5000};
};

// A static method of a module type: a function field of the type's table. Inert once the domain is
// disposed.
class Method {
public:
    bool IsAlive() const { return function.IsAlive(); }
    const Ref& Function() const { return function; }
    int ParameterCount() const { return parameterCount; }
    bool IsVararg() const { return vararg; }

private:
    friend class Domain;
    Ref function;
    int parameterCount = 0;
    bool vararg = false;
};

// What one Resume of a coroutine gave.
struct ResumeResult {
    enum class Status { Yielded, Finished, Failed };
    Status status = Status::Failed;
    std::vector<Value> values;  // what it yielded or returned
    Error error;                // when Failed: message and the coroutine's stack trace
};

// A module function run as a coroutine: each Resume runs it until it yields (e.g. a wait description
// such as {kind = "seconds", value = 1.0}), returns or fails. Inert once the domain is disposed.
class Coroutine {
public:
    Coroutine() = default;
    // True while it can still be resumed.
    bool IsSuspended() const;
    ResumeResult Resume(const std::vector<Value>& args = {});

private:
    friend class Domain;
    Ref thread;
};

template <class T>
class TypeBinder;

class Domain;

// While it lives, the calls the host makes into the domain share one deadline, started when it is
// made, the way nested calls share the outermost call's: a run of calls (one frame's event deliveries)
// then takes one call time limit in all, not one per call. Once it has passed, calls fail at their
// first deadline check; Expired() lets the host stop making them. Inert for a disposed domain and
// without a time limit. Scopes nest (the outermost one holds). One thread, like the domain.
class SharedDeadline {
public:
    explicit SharedDeadline(Domain& domain);
    ~SharedDeadline();
    SharedDeadline(const SharedDeadline&) = delete;
    SharedDeadline& operator=(const SharedDeadline&) = delete;
    // True once the shared deadline has passed (or a call under it was stopped by it).
    bool Expired() const;

private:
    std::weak_ptr<detail::Core> core;
};

namespace detail {
// The state behind a domain (detail/Core.h): for the interpreter's own sources and for benchmarks that
// measure against raw interpreter calls on the same state.
Core& CoreOf(Domain& domain);
}  // namespace detail

// One interpreter domain: a Lua state with the module loaded into it and the native functions and types
// registered for it. Owned by the module host. Never throws and never lets a module error escape:
// failures come back as Error values. Dispose (also on destruction) closes the state; every handle
// obtained from it becomes inert. NOTE: a Dispose requested while module code is running (from a native
// function it called) takes effect when the outermost call into the domain returns.
// Single-threaded: use it on one thread.
class Domain {
public:
    explicit Domain(DomainOptions options = {});
    ~Domain();
    Domain(const Domain&) = delete;
    Domain& operator=(const Domain&) = delete;

    bool IsAlive() const;
    void Dispose();
    const DomainOptions& flags() const { return options; }

    // Runs the module's chunks in order. `symbols` (empty: none) must be the symbol file made with this
    // exact image; then stack traces carry file names and lines. Empty, damaged or foreign images and
    // mismatched symbols are refused before anything runs; a chunk that fails stops the load.
    Status LoadModule(std::span<const std::uint8_t> image, std::span<const std::uint8_t> symbols = {});

    // The table of a module or native type by dotted full name ("Hotfix.SDKCalls").
    std::optional<Ref> FindType(std::string_view fullName) const;
    // A function field of the type's table whose declared parameter count is argCount; a vararg
    // function accepts argCount values if it declares no more than argCount fixed parameters.
    std::optional<Method> FindStaticMethod(std::string_view typeName, std::string_view methodName, int argCount) const;

    // Calls a static method with text arguments and drops its result: the host's path for calls it
    // makes over and over. The method is looked up at every call exactly as FindStaticMethod does (raw
    // fields from the globals down, so a method the module has replaced is the one called), through
    // interpreter strings kept from the first call with these names: no allocation beyond the texts
    // themselves. False when the type or method is missing or takes another argument count; an Error
    // when the call failed.
    Result<bool> CallStatic(std::string_view typeName, std::string_view methodName,
                            std::span<const std::string_view> texts);

    // Protected calls: an error inside returns its message and the interpreter's stack trace. The
    // result is the function's first result (nil when none).
    Result<Value> Invoke(const Method& method, const std::vector<Value>& args);
    Result<Value> Invoke(const Ref& function, const std::vector<Value>& args);
    template <class... A>
    Result<Value> Call(const Method& method, A... args) {
        return Invoke(method, std::vector<Value>{ToValue(std::move(args))...});
    }

    // The stack trace of the module code that called the running native function ("" outside one).
    std::string StackTrace() const;
    // The value as Lua's tostring writes it (module __tostring included); "" for nil. A failing
    // __tostring gives "<tostring failed: message>".
    std::string ToText(const Value& value);

    // A native function at a dotted name; intermediate tables are created as needed.
    template <class F>
    Status RegisterFunction(std::string_view fullName, F function) {
        SurfaceEntry entry = EntryAt(fullName, SurfaceEntry::Kind::Function);
        entry.parameters = detail::ParameterTexts<F>();
        entry.result = detail::ResultText<F>();
        return Recorded(SetNative(fullName, detail::MakeFunction(std::move(function), std::string(fullName))),
                        std::move(entry));
    }
    // A plain value at a dotted name (constants, tables made elsewhere).
    Status SetValue(std::string_view fullName, const Value& value);
    // The value at a dotted name; nil when absent.
    Value GetValue(std::string_view fullName) const;

    // A native type: one registration table at `fullName` holds its static functions and methods;
    // instances are userdata holding a copy of T (use a handle type for objects owned elsewhere).
    template <class T>
    TypeBinder<T> BindType(std::string_view fullName);

    // Vector2, Vector3, Quaternion and Color, reached by those names under `prefix` ("" for globals).
    Status RegisterValueTypes(std::string_view prefix = {});

    Result<Coroutine> CreateCoroutine(const Ref& function);
    Result<Coroutine> CreateCoroutine(const Method& method) { return CreateCoroutine(method.Function()); }

    // Everything registered so far, as the module sees it (what each registration call recorded, and
    // the sandbox's own globals and libraries).
    const BindingRegistry& Registry() const { return registry; }
    // Entries registered from now on belong to `area` ("UI components"), for the API reference.
    void SetRegistrationArea(std::string area) { registry.SetArea(std::move(area)); }

    // Interpreter values currently held by native handles (Refs, callbacks, methods, coroutines).
    int PinnedCount() const;
    // A full garbage collection of the interpreter (the low-memory notice); nothing when disposed.
    void CollectGarbage();

    // Errors of converted callbacks, which have no caller to return them to; unset: they are dropped.
    std::function<void(const Error&)> onCallbackError;
    // Lua's print; unset: written to standard output.
    std::function<void(std::string_view)> onPrint;

private:
    template <class T>
    friend class TypeBinder;
    Status SetNative(std::string_view fullName, detail::Thunk thunk);
    Status DefineType(std::string_view fullName, const void* tag, detail::Thunk equals);
    Status AddMember(const void* tag, detail::Member kind, std::string_view name, detail::Thunk thunk);
    // An entry for a dotted name (split into its table and its own name).
    static SurfaceEntry EntryAt(std::string_view fullName, SurfaceEntry::Kind kind);
    // Records `entry` when `status` is a success; returns `status`.
    Status Recorded(Status status, SurfaceEntry entry);
    void RecordSandbox();
    void RecordTableFields(std::string_view fullName, const Ref& table);
    void RecordValueTypes(std::string_view prefix);

    friend detail::Core& detail::CoreOf(Domain& domain);

    DomainOptions options;
    std::shared_ptr<detail::Core> core;
    BindingRegistry registry;
};

// Binds the members of native type T, registered by Domain::BindType. Each call registers at once;
// status() keeps the first failure.
template <class T>
class TypeBinder {
public:
    TypeBinder(Domain& domain, std::string fullName) : domain(domain), typeName(std::move(fullName)) {}

    // A method called as obj:Name(...): a member function pointer or a callable taking T& first.
    template <class F>
    TypeBinder& Method(std::string_view name, F f) {
        SurfaceEntry entry = Entry(SurfaceEntry::Kind::Method, name);
        entry.parameters = detail::MemberParameterTexts<F>();
        entry.result = detail::ResultText<F>();
        return Add(detail::Member::Function, std::move(entry),
                   detail::MakeMethod<T>(std::move(f), Qualified(name), typeName));
    }
    // A static function called as Type.Name(...).
    template <class F>
    TypeBinder& Function(std::string_view name, F f) {
        SurfaceEntry entry = Entry(SurfaceEntry::Kind::StaticFunction, name);
        entry.parameters = detail::ParameterTexts<F>();
        entry.result = detail::ResultText<F>();
        return Add(detail::Member::Function, std::move(entry), detail::MakeFunction(std::move(f), Qualified(name)));
    }
    // obj.name: a data member pointer (read and write) ...
    template <class V>
    TypeBinder& Property(std::string_view name, V T::*member) {
        Property(name, [member](const T& self) -> V { return self.*member; },
                 [member](T& self, V v) { self.*member = std::move(v); });
        return *this;
    }
    // ... or a getter taking const T& and an optional setter taking (T&, value).
    template <class G>
    TypeBinder& Property(std::string_view name, G getter) {
        SurfaceEntry entry = Entry(SurfaceEntry::Kind::Property, name);
        entry.result = detail::ResultText<G>();
        return Add(detail::Member::Getter, std::move(entry),
                   detail::MakeMethod<T>(std::move(getter), Qualified(name), typeName));
    }
    template <class G, class S>
    TypeBinder& Property(std::string_view name, G getter, S setter) {
        Property(name, std::move(getter));
        SurfaceEntry entry = Entry(SurfaceEntry::Kind::Property, name);
        entry.result = detail::MemberParameterTexts<S>().at(0);
        entry.writable = true;
        return Add(detail::Member::Setter, std::move(entry),
                   detail::MakeMethod<T>(std::move(setter), Qualified(name), typeName));
    }
    // Type.name: a static field read through getter() and, when given, written through setter(value).
    template <class G>
    TypeBinder& StaticProperty(std::string_view name, G getter) {
        SurfaceEntry entry = Entry(SurfaceEntry::Kind::StaticProperty, name);
        entry.result = detail::ResultText<G>();
        return Add(detail::Member::StaticGetter, std::move(entry),
                   detail::MakeFunction(std::move(getter), Qualified(name)));
    }
    template <class G, class S>
    TypeBinder& StaticProperty(std::string_view name, G getter, S setter) {
        StaticProperty(name, std::move(getter));
        SurfaceEntry entry = Entry(SurfaceEntry::Kind::StaticProperty, name);
        entry.result = detail::ParameterTexts<S>().at(0);
        entry.writable = true;
        return Add(detail::Member::StaticSetter, std::move(entry),
                   detail::MakeFunction(std::move(setter), Qualified(name)));
    }

    const Status& status() const { return result; }

private:
    friend class Domain;
    std::string Qualified(std::string_view name) const { return typeName + "." + std::string(name); }
    SurfaceEntry Entry(SurfaceEntry::Kind kind, std::string_view name) const {
        SurfaceEntry entry;
        entry.kind = kind;
        entry.owner = typeName;
        entry.name = std::string(name);
        return entry;
    }
    TypeBinder& Add(detail::Member kind, SurfaceEntry entry, detail::Thunk thunk) {
        if (!result) return *this;
        result = domain.AddMember(detail::TagOf<T>(), kind, entry.name, std::move(thunk));
        if (result) domain.registry.Add(std::move(entry));
        return *this;
    }

    Domain& domain;
    std::string typeName;
    Status result;
};

template <class T>
TypeBinder<T> Domain::BindType(std::string_view fullName) {
    TypeBinder<T> binder(*this, std::string(fullName));
    detail::Thunk equals;
    if constexpr (std::equality_comparable<T>) {
        equals = [](detail::Vm* vm) {
            const auto* a = static_cast<const T*>(detail::ToNative(vm, 1, detail::TagOf<T>()));
            const auto* b = static_cast<const T*>(detail::ToNative(vm, 2, detail::TagOf<T>()));
            detail::PushBoolean(vm, a && b && *a == *b);
            return 1;
        };
    }
    binder.result = DefineType(fullName, detail::TagOf<T>(), std::move(equals));
    if (binder.result) {
        registry.NameType(detail::TagOf<T>(), std::string(fullName));
        registry.Add(EntryAt(fullName, SurfaceEntry::Kind::Type));
    }
    return binder;
}

}  // namespace platform::interp
