#pragma once

// How native values cross into the module and back, and the helpers that turn C++ functions, classes
// and callbacks into interpreter functions and types. Used through Domain (Domain.h); the detail
// primitives below are the only things that touch the interpreter and never raise interpreter errors.

#include "platform/interpreter/BindingRegistry.h"
#include "platform/interpreter/Result.h"
#include "platform/interpreter/Value.h"

#include <cstddef>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform::interp {

template <class T, class Enable = void>
struct Convert;

namespace detail {

// --- primitives (Binding.cpp). Stack indices are 1-based positions of the running call. ---
bool IsNoneOrNil(Vm* vm, int index);
const char* TypeNameAt(Vm* vm, int index);
bool ToBoolean(Vm* vm, int index);
bool ToInteger(Vm* vm, int index, std::int64_t& out);
bool ToNumber(Vm* vm, int index, double& out);
bool ToText(Vm* vm, int index, std::string& out);
bool ToVector2(Vm* vm, int index, Vector2& out);
bool ToVector3(Vm* vm, int index, Vector3& out);
bool ToQuaternion(Vm* vm, int index, Quaternion& out);
bool ToColor(Vm* vm, int index, Color& out);
bool ToFunction(Vm* vm, int index, Ref& out);  // functions only
Ref ToRef(Vm* vm, int index);                  // any value; nil gives an empty Ref
Value ToValue(Vm* vm, int index);
void* ToNative(Vm* vm, int index, const void* tag);  // the object inside a bound userdata, or null

// Arrays: Lua tables with items 1..n.
bool IsTable(Vm* vm, int index);
int AbsIndex(Vm* vm, int index);
std::int64_t RawLength(Vm* vm, int index);
void PushItem(Vm* vm, int table, std::int64_t i);  // pushes table[i] (raw)
void SetItem(Vm* vm, int table, std::int64_t i);   // table[i] = the value on top, popped
void NewArray(Vm* vm, int size);
void Pop(Vm* vm, int count);

void PushNil(Vm* vm);
void PushBoolean(Vm* vm, bool b);
void PushInteger(Vm* vm, std::int64_t i);
void PushNumber(Vm* vm, double d);
void PushText(Vm* vm, std::string_view s);
void PushVector2(Vm* vm, Vector2 v);
void PushVector3(Vm* vm, Vector3 v);
void PushQuaternion(Vm* vm, Quaternion q);
void PushColor(Vm* vm, Color c);
void PushRef(Vm* vm, const Ref& r);
void PushValue(Vm* vm, const Value& v);
// Room for a native object of a bound type, already on the stack as a userdata with the type's
// metatable; construct the object there and then call CommitNative. Null (and nil pushed) when the
// type is not bound in this domain.
void* NewNative(Vm* vm, const void* tag, std::size_t size, std::size_t align);
void CommitNative(Vm* vm, void (*destroy)(void*));

// A native function body: reads its arguments, runs, pushes its results and returns how many, or
// returns kRaise after SetError to raise an interpreter error once every C++ object of the call is gone.
using Thunk = std::function<int(Vm*)>;
constexpr int kRaise = -1;
void SetError(Vm* vm, std::string_view message);
void PushThunk(Vm* vm, Thunk thunk);

template <class T>
const void* TagOf() {
    static const char tag = 0;
    return &tag;
}

template <class T>
void DestroyNative(void* p) {
    static_cast<T*>(p)->~T();
}

struct NativeBox {
    virtual ~NativeBox() = default;
    virtual void Push(Vm* vm) const = 0;
    virtual const void* Tag() const = 0;
    virtual const void* Object() const = 0;
};

template <class T>
struct NativeBoxOf final : NativeBox {
    explicit NativeBoxOf(T v) : value(std::move(v)) {}
    void Push(Vm* vm) const override;
    const void* Tag() const override { return TagOf<T>(); }
    const void* Object() const override { return &value; }
    T value;
};

// The native object of `tag` inside a Ref to a bound userdata, or null; valid while the Ref lives.
const void* NativeInRef(const Ref& ref, const void* tag);

// Calls a pinned interpreter function from native code in a protected call. Errors go to the domain's
// onCallbackError listener. Inert (ok() false) when the domain is gone.
class CallFrame {
public:
    explicit CallFrame(const Ref& function);
    ~CallFrame();
    CallFrame(const CallFrame&) = delete;
    CallFrame& operator=(const CallFrame&) = delete;
    bool ok() const { return vm != nullptr; }
    Vm* thread() const { return vm; }
    // Calls with the `argCount` values pushed after the function; true leaves one result on the stack.
    bool Call(int argCount);
    void Report(std::string message);

private:
    std::shared_ptr<Core> core;
    Vm* vm = nullptr;
    int base = 0;
};

template <class T>
bool ReadArg(Vm* vm, int index, std::optional<T>& slot, const char* name) {
    slot = Convert<T>::Get(vm, index);
    if (slot) return true;
    SetError(vm, std::string("bad argument #") + std::to_string(index) + " to '" + name + "' (" +
                     Convert<T>::kName + " expected, got " + TypeNameAt(vm, index) + ")");
    return false;
}

template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<Result<T>> : std::true_type {
    using Value = T;
};

// A native function returning Result<T> (or Status) raises its error in the calling module code.
template <class R, class Call>
int PushResult(Vm* vm, Call&& call) {
    if constexpr (std::is_void_v<R>) {
        call();
        return 0;
    } else if constexpr (IsResult<std::decay_t<R>>::value) {
        auto r = call();
        if (!r) {
            SetError(vm, r.error().message);
            return kRaise;
        }
        if constexpr (std::is_void_v<typename IsResult<std::decay_t<R>>::Value>) {
            return 0;
        } else {
            Convert<std::decay_t<typename IsResult<std::decay_t<R>>::Value>>::Push(vm, *r);
            return 1;
        }
    } else {
        Convert<std::decay_t<R>>::Push(vm, call());
        return 1;
    }
}

// Reads arguments A... from stack positions base, base+1, ... and calls f(prefix..., args...).
template <class R, class... A, class F, class... P, std::size_t... I>
int CallWithArgs(Vm* vm, int base, const char* name, F& f, std::index_sequence<I...>, P&... prefix) {
    std::tuple<std::optional<std::decay_t<A>>...> args;
    (void)name;
    bool ok = true;
    ((ok = ok && ReadArg<std::decay_t<A>>(vm, base + static_cast<int>(I), std::get<I>(args), name)), ...);
    if (!ok) return kRaise;
    return PushResult<R>(vm, [&]() -> R { return f(prefix..., std::move(*std::get<I>(args))...); });
}

// Signature of a callable: plain function, function pointer, member function pointer or lambda.
template <class F>
struct Signature : Signature<decltype(&F::operator())> {};
template <class R, class... A>
struct Signature<R (*)(A...)> {
    using Result = R;
    using Args = std::tuple<A...>;
};
template <class R, class... A>
struct Signature<R(A...)> : Signature<R (*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...)> : Signature<R (*)(A...)> {
    using Class = C;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const> : Signature<R (*)(A...)> {
    using Class = C;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) noexcept> : Signature<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const noexcept> : Signature<R (C::*)(A...) const> {};

template <class R, class Tuple>
struct ThunkMaker;
template <class R, class... A>
struct ThunkMaker<R, std::tuple<A...>> {
    template <class F>
    static Thunk Function(F f, std::string name) {
        return [f = std::move(f), name = std::move(name)](Vm* vm) mutable {
            return CallWithArgs<R, A...>(vm, 1, name.c_str(), f, std::index_sequence_for<A...>{});
        };
    }
};

// A native function callable from the module, arguments from position 1.
template <class F>
Thunk MakeFunction(F f, std::string name) {
    using S = Signature<std::decay_t<F>>;
    return ThunkMaker<typename S::Result, typename S::Args>::Function(std::move(f), std::move(name));
}

template <class T>
T* SelfOf(Vm* vm, const char* name, const char* typeName) {
    auto* self = static_cast<T*>(ToNative(vm, 1, TagOf<T>()));
    if (!self)
        SetError(vm, std::string("calling '") + name + "' on bad self (" + typeName + " expected, got " +
                         TypeNameAt(vm, 1) + ")");
    return self;
}

template <class T, class R, class Tuple>
struct MethodMaker;
template <class T, class R, class Self, class... A>
struct MethodMaker<T, R, std::tuple<Self, A...>> {
    // f(T&, A...) with the object at position 1.
    template <class F>
    static Thunk Make(F f, std::string name, std::string typeName) {
        return [f = std::move(f), name = std::move(name), typeName = std::move(typeName)](Vm* vm) mutable {
            T* self = SelfOf<T>(vm, name.c_str(), typeName.c_str());
            if (!self) return kRaise;
            return CallWithArgs<R, A...>(vm, 2, name.c_str(), f, std::index_sequence_for<A...>{}, *self);
        };
    }
};

template <class T, class R, class Tuple>
struct MemberCall;
template <class T, class R, class... A>
struct MemberCall<T, R, std::tuple<A...>> {
    using Args = std::tuple<T&, A...>;
    template <class F>
    static auto Wrap(F f) {
        return [f](T& self, A... a) -> R { return (self.*f)(std::forward<A>(a)...); };
    }
};

// A method of bound type T: a member function pointer of T or a callable taking T& first.
template <class T, class F>
Thunk MakeMethod(F f, std::string name, std::string typeName) {
    using S = Signature<std::decay_t<F>>;
    if constexpr (std::is_member_function_pointer_v<F>) {
        using M = MemberCall<T, typename S::Result, typename S::Args>;
        return MethodMaker<T, typename S::Result, typename M::Args>::Make(M::Wrap(f), std::move(name),
                                                                          std::move(typeName));
    } else {
        return MethodMaker<T, typename S::Result, typename S::Args>::Make(std::move(f), std::move(name),
                                                                          std::move(typeName));
    }
}

template <class R, class... A>
R CallPinned(const Ref& function, const A&... args) {
    CallFrame frame(function);
    if (!frame.ok()) {
        if constexpr (std::is_void_v<R>) return;
        else return R{};
    }
    (Convert<std::decay_t<A>>::Push(frame.thread(), args), ...);
    const bool called = frame.Call(static_cast<int>(sizeof...(A)));
    if constexpr (std::is_void_v<R>) {
        (void)called;
    } else {
        if (!called) return R{};
        auto out = Convert<std::decay_t<R>>::Get(frame.thread(), -1);
        if (!out) {
            frame.Report(std::string("callback returned ") + TypeNameAt(frame.thread(), -1) + ", expected " +
                         Convert<std::decay_t<R>>::kName);
            return R{};
        }
        return std::move(*out);
    }
}

// Field access helpers for properties.
enum class Member { Function, Getter, Setter, StaticGetter, StaticSetter };

}  // namespace detail

// --- conversions. Specialise Convert<T> for a type of your own: kName, Get (nothing when the value
// has another type; never raises) and Push. ---

// Any other type is a native object of a type bound with Domain::BindType, copied into the module.
template <class T, class Enable>
struct Convert {
    static constexpr const char* kName = "native object";
    static constexpr bool kNative = true;  // a bound type: named by the registry (TypeText)
    static std::optional<T> Get(detail::Vm* vm, int i) {
        if (const auto* p = static_cast<const T*>(detail::ToNative(vm, i, detail::TagOf<T>()))) return *p;
        return std::nullopt;
    }
    static void Push(detail::Vm* vm, const T& v) {
        void* p = detail::NewNative(vm, detail::TagOf<T>(), sizeof(T), alignof(T));
        if (!p) return;
        new (p) T(v);
        detail::CommitNative(vm, &detail::DestroyNative<T>);
    }
};

template <>
struct Convert<bool> {
    static constexpr const char* kName = "boolean";
    // Lua truth: nil and false are false, everything else true.
    static std::optional<bool> Get(detail::Vm* vm, int i) { return detail::ToBoolean(vm, i); }
    static void Push(detail::Vm* vm, bool b) { detail::PushBoolean(vm, b); }
};

template <class T>
struct Convert<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static constexpr const char* kName = "integer";
    static std::optional<T> Get(detail::Vm* vm, int i) {
        std::int64_t v = 0;
        if (!detail::ToInteger(vm, i, v) || !std::in_range<T>(v)) return std::nullopt;
        return static_cast<T>(v);
    }
    static void Push(detail::Vm* vm, T v) { detail::PushInteger(vm, static_cast<std::int64_t>(v)); }
};

template <class T>
struct Convert<T, std::enable_if_t<std::is_enum_v<T>>> {
    static constexpr const char* kName = "integer";
    static std::optional<T> Get(detail::Vm* vm, int i) {
        auto v = Convert<std::underlying_type_t<T>>::Get(vm, i);
        if (!v) return std::nullopt;
        return static_cast<T>(*v);
    }
    static void Push(detail::Vm* vm, T v) { detail::PushInteger(vm, static_cast<std::int64_t>(v)); }
};

template <class T>
struct Convert<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static constexpr const char* kName = "number";
    static std::optional<T> Get(detail::Vm* vm, int i) {
        double v = 0;
        if (!detail::ToNumber(vm, i, v)) return std::nullopt;
        return static_cast<T>(v);
    }
    static void Push(detail::Vm* vm, T v) { detail::PushNumber(vm, static_cast<double>(v)); }
};

template <>
struct Convert<std::string> {
    static constexpr const char* kName = "string";
    // Numbers are accepted and written the way Lua writes them.
    static std::optional<std::string> Get(detail::Vm* vm, int i) {
        std::string s;
        if (!detail::ToText(vm, i, s)) return std::nullopt;
        return s;
    }
    static void Push(detail::Vm* vm, const std::string& s) { detail::PushText(vm, s); }
};

template <>
struct Convert<const char*> {
    static constexpr const char* kName = "string";
    static void Push(detail::Vm* vm, const char* s) {
        if (s) detail::PushText(vm, s);
        else detail::PushNil(vm);
    }
};

#define RZ_INTERP_VALUE_TYPE(Type, Name)                                                        \
    template <>                                                                                 \
    struct Convert<Type> {                                                                      \
        static constexpr const char* kName = Name;                                              \
        static std::optional<Type> Get(detail::Vm* vm, int i) {                                 \
            Type v;                                                                             \
            if (!detail::To##Type(vm, i, v)) return std::nullopt;                               \
            return v;                                                                           \
        }                                                                                       \
        static void Push(detail::Vm* vm, const Type& v) { detail::Push##Type(vm, v); }          \
    };
RZ_INTERP_VALUE_TYPE(Vector2, "Vector2")
RZ_INTERP_VALUE_TYPE(Vector3, "Vector3")
RZ_INTERP_VALUE_TYPE(Quaternion, "Quaternion")
RZ_INTERP_VALUE_TYPE(Color, "Color")
#undef RZ_INTERP_VALUE_TYPE

template <>
struct Convert<Value> {
    static constexpr const char* kName = "value";
    static std::optional<Value> Get(detail::Vm* vm, int i) { return detail::ToValue(vm, i); }
    static void Push(detail::Vm* vm, const Value& v) { detail::PushValue(vm, v); }
};

template <>
struct Convert<Ref> {
    static constexpr const char* kName = "value";
    static std::optional<Ref> Get(detail::Vm* vm, int i) { return detail::ToRef(vm, i); }
    static void Push(detail::Vm* vm, const Ref& r) { detail::PushRef(vm, r); }
};

template <class T>
struct Convert<std::optional<T>> {
    static constexpr const char* kName = Convert<T>::kName;
    static std::optional<std::optional<T>> Get(detail::Vm* vm, int i) {
        if (detail::IsNoneOrNil(vm, i)) return std::optional<T>{};
        auto v = Convert<T>::Get(vm, i);
        if (!v) return std::nullopt;
        return std::optional<T>(std::move(*v));
    }
    static void Push(detail::Vm* vm, const std::optional<T>& v) {
        if (v) Convert<T>::Push(vm, *v);
        else detail::PushNil(vm);
    }
};

// A Lua array (items 1..n, each of T) and back.
template <class T>
struct Convert<std::vector<T>> {
    static constexpr const char* kName = "array";
    static std::optional<std::vector<T>> Get(detail::Vm* vm, int i) {
        if (!detail::IsTable(vm, i)) return std::nullopt;
        const int table = detail::AbsIndex(vm, i);
        const std::int64_t n = detail::RawLength(vm, table);
        std::vector<T> out;
        out.reserve(static_cast<std::size_t>(n));
        for (std::int64_t k = 1; k <= n; ++k) {
            detail::PushItem(vm, table, k);
            auto item = Convert<T>::Get(vm, -1);
            detail::Pop(vm, 1);
            if (!item) return std::nullopt;
            out.push_back(std::move(*item));
        }
        return out;
    }
    static void Push(detail::Vm* vm, const std::vector<T>& v) {
        detail::NewArray(vm, static_cast<int>(v.size()));
        const int table = detail::AbsIndex(vm, -1);
        std::int64_t k = 0;
        for (const auto& item : v) {
            Convert<T>::Push(vm, item);
            detail::SetItem(vm, table, ++k);
        }
    }
};

// A module function becomes a native callback that holds the function until the last copy of the
// std::function is dropped. nil becomes an empty std::function (an unset listener). Calling it after
// the domain is gone does nothing and returns R{}; an error inside goes to Domain::onCallbackError.
template <class R, class... A>
struct Convert<std::function<R(A...)>> {
    static constexpr const char* kName = "function";
    static std::optional<std::function<R(A...)>> Get(detail::Vm* vm, int i) {
        if (detail::IsNoneOrNil(vm, i)) return std::function<R(A...)>{};
        Ref fn;
        if (!detail::ToFunction(vm, i, fn)) return std::nullopt;
        return std::function<R(A...)>(
            [fn = std::move(fn)](A... args) -> R { return detail::CallPinned<R, std::decay_t<A>...>(fn, args...); });
    }
    static void Push(detail::Vm* vm, const std::function<R(A...)>& f) {
        if (!f) return detail::PushNil(vm);
        detail::PushThunk(vm, detail::MakeFunction(f, "callback"));
    }
};

namespace detail {
template <class T>
void NativeBoxOf<T>::Push(Vm* vm) const {
    Convert<T>::Push(vm, value);
}
}  // namespace detail

template <class T>
Value Value::Object(T native) {
    return Value(std::shared_ptr<const detail::NativeBox>(std::make_shared<detail::NativeBoxOf<T>>(std::move(native))));
}

template <class T>
std::optional<T> Value::AsNative() const {
    if (const auto* box = std::get_if<std::shared_ptr<const detail::NativeBox>>(&data)) {
        if (*box && (*box)->Tag() == detail::TagOf<T>()) return *static_cast<const T*>((*box)->Object());
        return std::nullopt;
    }
    if (const auto* ref = std::get_if<platform::interp::Ref>(&data)) {
        if (const void* p = detail::NativeInRef(*ref, detail::TagOf<T>())) return *static_cast<const T*>(p);
    }
    return std::nullopt;
}

// The type of T as the module's API reference and its editor annotations write it.
template <class T>
struct TypeText {
    static std::string Get() {
        if constexpr (std::is_void_v<T>) return "";
        else if constexpr (requires { Convert<T>::kNative; }) return detail::NativeTypeToken(detail::TagOf<T>());
        else if constexpr (std::is_same_v<T, Value> || std::is_same_v<T, Ref>) return "any";
        else return Convert<T>::kName;
    }
};
template <class T>
struct TypeText<std::optional<T>> {
    static std::string Get() { return TypeText<T>::Get() + "?"; }
};
template <class T>
struct TypeText<std::vector<T>> {
    static std::string Get() { return TypeText<T>::Get() + "[]"; }
};
template <class T>
struct TypeText<Result<T>> : TypeText<T> {};
template <class R, class... A>
struct TypeText<std::function<R(A...)>> {
    static std::string Get() {
        std::string out = "fun(";
        int i = 0;
        auto add = [&](std::string type) {
            ++i;
            out += (i > 1 ? ", arg" : "arg") + std::to_string(i) + ": " + type;
        };
        (void)add;
        (add(TypeText<std::decay_t<A>>::Get()), ...);
        out += ")";
        if (const std::string r = TypeText<std::decay_t<R>>::Get(); !r.empty()) out += ": " + r;
        return out;
    }
};

namespace detail {
template <class Tuple>
struct TupleTexts;
template <class... A>
struct TupleTexts<std::tuple<A...>> {
    static std::vector<std::string> Get() { return {TypeText<std::decay_t<A>>::Get()...}; }
};
template <class Tuple>
struct DropFirst;
template <class First, class... Rest>
struct DropFirst<std::tuple<First, Rest...>> {
    using Type = std::tuple<Rest...>;
};

// The parameter types of a native function.
template <class F>
std::vector<std::string> ParameterTexts() {
    return TupleTexts<typename Signature<std::decay_t<F>>::Args>::Get();
}
// The parameter types of a method (or a property's getter or setter) of a bound type: without the
// object itself, which a callable takes first and a member function pointer implies.
template <class F>
std::vector<std::string> MemberParameterTexts() {
    using S = Signature<std::decay_t<F>>;
    if constexpr (std::is_member_function_pointer_v<std::decay_t<F>>) return TupleTexts<typename S::Args>::Get();
    else return TupleTexts<typename DropFirst<typename S::Args>::Type>::Get();
}
template <class F>
std::string ResultText() {
    return TypeText<std::decay_t<typename Signature<std::decay_t<F>>::Result>>::Get();
}
}  // namespace detail

// Wraps any argument for Invoke: values as they are, other types as bound native objects.
template <class T>
Value ToValue(T v) {
    if constexpr (std::is_same_v<T, bool>) return Value(v);
    else if constexpr (std::is_integral_v<T>) return Value(static_cast<std::int64_t>(v));
    else if constexpr (std::is_floating_point_v<T>) return Value(static_cast<double>(v));
    else if constexpr (std::is_enum_v<T>) return Value(static_cast<std::int64_t>(v));
    else if constexpr (std::is_constructible_v<Value, T>) return Value(std::move(v));
    else return Value::Object<T>(std::move(v));
}

}  // namespace platform::interp
