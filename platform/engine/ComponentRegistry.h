#pragma once
// Component types by name, so stored templates can create components and set their fields. Each
// component family registers its types once (usually from a Register...Types() function called by the
// host); registering a name again replaces the entry.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/json/Json.h"

namespace platform {

namespace detail {
// Reads a stored field value into a C++ value; false when the JSON does not fit the type, including
// numbers out of the type's range (1e300 for an int or a float, NaN, infinity).
bool ReadField(const Json& v, bool& out);
bool ReadField(const Json& v, int& out);
bool ReadField(const Json& v, long long& out);
bool ReadField(const Json& v, float& out);
bool ReadField(const Json& v, double& out);
bool ReadField(const Json& v, std::string& out);
bool ReadField(const Json& v, Vec2& out);
bool ReadField(const Json& v, Vec3& out);
bool ReadField(const Json& v, Color& out);
bool ReadField(const Json& v, Rect& out);
bool ReadField(const Json& v, std::vector<std::string>& out);
bool ReadField(const Json& v, std::vector<float>& out);
bool ReadField(const Json& v, std::vector<int>& out);
template <class E>
    requires std::is_enum_v<E>
bool ReadField(const Json& v, E& out) {
    int value = 0;
    if (!v.is_number_integer() || !ReadField(v, value)) return false;
    out = static_cast<E>(value);
    return true;
}
}  // namespace detail

class ComponentType {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;
    // Returns false when the value does not fit the field.
    using FieldSetter = std::function<bool(Component&, const Json&)>;

    ComponentType(std::string name, Factory factory) : name(std::move(name)), factory(std::move(factory)) {}

    // A field backed by a data member: `Field("speed", &Spinner::speed)`.
    template <class T, class V>
    ComponentType& Field(const std::string& fieldName, V T::*member) {
        fields[fieldName] = [member](Component& c, const Json& v) {
            V value{};
            if (!detail::ReadField(v, value)) return false;
            static_cast<T&>(c).*member = std::move(value);
            return true;
        };
        return *this;
    }
    // A number field kept within [low, high]: a stored value outside the range is clamped to it, so a
    // template cannot ask a component for more than it can bear.
    template <class T, class V>
        requires std::is_arithmetic_v<V>
    ComponentType& Field(const std::string& fieldName, V T::*member, V low, V high) {
        fields[fieldName] = [member, low, high](Component& c, const Json& v) {
            V value{};
            if (!detail::ReadField(v, value)) return false;
            static_cast<T&>(c).*member = value < low ? low : (value > high ? high : value);
            return true;
        };
        return *this;
    }
    // A field with its own setter (conversions, references by path, ...).
    ComponentType& Field(const std::string& fieldName, FieldSetter setter) {
        fields[fieldName] = std::move(setter);
        return *this;
    }

    const std::string& Name() const { return name; }
    std::unique_ptr<Component> Create() const { return factory(); }
    const FieldSetter* FindField(const std::string& fieldName) const;
    // The names of its fields, in name order (tools and fuzz targets that build templates).
    std::vector<std::string> FieldNames() const;

private:
    std::string name;
    Factory factory;
    std::map<std::string, FieldSetter> fields;
};

class ComponentRegistry final {
public:
    template <class T>
    static ComponentType& Register(const std::string& typeName) {
        return Add(ComponentType(typeName, [] { return std::unique_ptr<Component>(std::make_unique<T>()); }));
    }
    static ComponentType& Add(ComponentType type);
    static const ComponentType* Find(const std::string& typeName);
    static std::vector<std::string> Names();
};

}  // namespace platform
