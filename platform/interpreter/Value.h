#pragma once

#include "platform/interpreter/ValueTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace platform::interp {

namespace detail {
struct Vm;       // the running interpreter thread; only the interpreter's sources see inside
struct Core;     // the state shared by a domain and every handle into it
struct RefBox;   // one interpreter value pinned for native code
struct NativeBox;
const void* NativeTagOf(const NativeBox& box);
}  // namespace detail

class Value;

// A handle to an interpreter value (a module object, table, function, coroutine, userdata) that native
// code keeps. The value stays alive while any copy of the handle exists; the last copy releases it.
// Inert once the domain is disposed. NOTE: release handles on the domain's thread or anywhere else;
// a release from another thread is deferred to the domain's next call.
class Ref {
public:
    Ref() = default;
    bool IsAlive() const;
    // "table", "function", "userdata", "thread"...; "none" when inert.
    std::string TypeName() const;
    // The field `key` of a table (raw, no metamethods); nil for anything else.
    Value Field(std::string_view key) const;
    // The field `index` of a table used as an array (1-based, raw).
    Value Item(std::int64_t index) const;
    // The value's metatable (for module objects usually their class table); nil when none.
    Value Metatable() const;
    // True when both handles hold the very same interpreter value (raw identity).
    bool SameAs(const Ref& other) const;

    const std::shared_ptr<detail::RefBox>& box() const { return refBox; }
    explicit Ref(std::shared_ptr<detail::RefBox> b) : refBox(std::move(b)) {}

private:
    std::shared_ptr<detail::RefBox> refBox;
};

// A value passed between native code and the module. Texts, numbers, booleans, the value types and
// bound native objects (`Object`) are copied across; everything else arrives as a `Ref`.
class Value {
public:
    enum class Kind { Nil, Bool, Integer, Number, Text, Vector2, Vector3, Quaternion, Color, Object, Ref };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : data(b) {}
    Value(int i) : data(static_cast<std::int64_t>(i)) {}
    Value(std::int64_t i) : data(i) {}
    Value(double d) : data(d) {}
    Value(float f) : data(static_cast<double>(f)) {}
    Value(const char* s) : data(std::string(s)) {}
    Value(std::string s) : data(std::move(s)) {}
    Value(std::string_view s) : data(std::string(s)) {}
    Value(platform::interp::Vector2 v) : data(v) {}
    Value(platform::interp::Vector3 v) : data(v) {}
    Value(platform::interp::Quaternion q) : data(q) {}
    Value(platform::interp::Color c) : data(c) {}
    Value(platform::interp::Ref r) : data(std::move(r)) {}
    // A native object of a type bound with Domain::BindType; defined in Binding.h.
    template <class T>
    static Value Object(T native);

    Kind kind() const { return static_cast<Kind>(data.index()); }
    bool IsNil() const { return kind() == Kind::Nil; }

    // Each returns the value if it is of that kind (numbers convert between Integer and Number when
    // exact), otherwise nothing.
    std::optional<bool> AsBool() const;
    std::optional<std::int64_t> AsInteger() const;
    std::optional<double> AsNumber() const;
    std::optional<std::string> AsText() const;
    std::optional<platform::interp::Vector2> AsVector2() const;
    std::optional<platform::interp::Vector3> AsVector3() const;
    std::optional<platform::interp::Quaternion> AsQuaternion() const;
    std::optional<platform::interp::Color> AsColor() const;
    std::optional<platform::interp::Ref> AsRef() const;
    // The native object of type T, whether made by Object<T> or received from the module; defined in
    // Binding.h.
    template <class T>
    std::optional<T> AsNative() const;

    using Data = std::variant<std::monostate, bool, std::int64_t, double, std::string, platform::interp::Vector2,
                              platform::interp::Vector3, platform::interp::Quaternion, platform::interp::Color,
                              std::shared_ptr<const detail::NativeBox>, platform::interp::Ref>;
    const Data& raw() const { return data; }
    explicit Value(std::shared_ptr<const detail::NativeBox> box) : data(std::move(box)) {}

private:
    Data data;
};

}  // namespace platform::interp
