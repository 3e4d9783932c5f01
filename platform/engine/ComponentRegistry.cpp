/*
 * Turns stored JSON trees into live scene objects and keeps the process-wide table of component
 * types they are built from. Engine::Instantiate works in three passes: Build creates the objects
 * and components and queues their stored fields, the queue is then applied through the setters of
 * the types, and a last walk delivers OnWake and OnEnabled. A setter can therefore refer to
 * objects anywhere in the new tree, and the walk finds the fields already filled in. The ReadField
 * overloads refuse a value by returning false and leave the target as it was; a refused field
 * costs a warning, not the tree.
 */
#include "platform/engine/ComponentRegistry.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/ResourceBundle.h"

namespace platform {
namespace {

std::map<std::string, std::unique_ptr<ComponentType>>& Types() {
    // Built on first use, so a registration made while static objects are still being initialised
    // finds a working table.
    static std::map<std::string, std::unique_ptr<ComponentType>> types;
    return types;
}

// Stored numbers are doubles or 64-bit integers; a value the target type cannot hold is refused
// (converting it would be undefined behaviour). Fractions are truncated towards zero, as before.
template <class T>
bool ReadInteger(const Json& v, T& out) {
    using Limits = std::numeric_limits<T>;
    // The unsigned test has to come first: is_number_integer() is true for unsigned numbers too,
    // and a value above the signed 64-bit maximum would turn negative when read as int64. For an
    // int, 3000000000 is caught here because it exceeds 2147483647.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(Limits::max())) return false;
        out = static_cast<T>(u);
        return true;
    }
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        if (i < static_cast<std::int64_t>(Limits::min()) || i > static_cast<std::int64_t>(Limits::max())) return false;
        out = static_cast<T>(i);
        return true;
    }
    if (v.is_number_float()) {
        // Truncating before the range test lets 2147483647.9 into an int as 2147483647, while
        // 2147483648.0 equals `upper` and is refused.
        const double d = std::trunc(v.get<double>());
        // max + 1 is a power of two, exact as a double (for 64 bits the sum rounds to it); the test
        // is false for NaN.
        const double upper = static_cast<double>(Limits::max()) + 1.0;
        if (!(d >= static_cast<double>(Limits::min()) && d < upper)) return false;
        out = static_cast<T>(d);
        return true;
    }
    return false;
}

bool ReadFloat(const Json& v, float& out) {
    if (!v.is_number()) return false;
    const double d = v.get<double>();
    // Tested as a double, because converting a value beyond the float range would be undefined.
    // Very small magnitudes are not refused; 1e-60 simply becomes 0.
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
    out = static_cast<float>(d);
    return true;
}

// Accepts between `required` and `count` numbers; elements that are not given keep what the caller
// put in `out`. A bad element stops the read after earlier ones were written, so the callers pass
// a local array and copy it on success.
bool ReadFloats(const Json& v, float* out, std::size_t count, std::size_t required) {
    if (!v.is_array() || v.size() < required || v.size() > count) return false;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!ReadFloat(v[i], out[i])) return false;
    }
    return true;
}

}  // namespace

namespace detail {
bool ReadField(const Json& v, bool& out) {
    if (v.is_boolean()) out = v.get<bool>();
    else if (v.is_number_integer()) out = v.get<std::int64_t>() != 0;
    else return false;
    return true;
}
bool ReadField(const Json& v, int& out) { return ReadInteger(v, out); }
bool ReadField(const Json& v, long long& out) { return ReadInteger(v, out); }
bool ReadField(const Json& v, float& out) { return ReadFloat(v, out); }
bool ReadField(const Json& v, double& out) {
    if (!v.is_number() || !std::isfinite(v.get<double>())) return false;
    out = v.get<double>();
    return true;
}
bool ReadField(const Json& v, std::string& out) {
    if (!v.is_string()) return false;
    out = v.get<std::string>();
    return true;
}
bool ReadField(const Json& v, Vec2& out) {
    float f[2] = {0, 0};
    if (!ReadFloats(v, f, 2, 2)) return false;
    out = {f[0], f[1]};
    return true;
}
bool ReadField(const Json& v, Vec3& out) {
    float f[3] = {0, 0, 0};
    // Two numbers are enough: [5, 7] gives (5, 7, 0).
    if (!ReadFloats(v, f, 3, 2)) return false;
    out = {f[0], f[1], f[2]};
    return true;
}
bool ReadField(const Json& v, Color& out) {
    if (v.is_string()) {  // "#RRGGBB" or "#RRGGBBAA"
        const std::string s = v.get<std::string>();
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
        // Takes two hex digits at a position: "#FF8000" gives 1, 128 / 255 (about 0.5) and 0, with
        // alpha 1 because there is no fourth pair. std::stoi throws when it finds no number in a
        // pair, and the catch below turns that into a refusal.
        auto byte = [&](std::size_t at) { return std::stoi(s.substr(at, 2), nullptr, 16) / 255.0f; };
        try {
            out = {byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 1.0f};
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }
    float f[4] = {1, 1, 1, 1};
    // Three numbers leave alpha at the preset 1. The values are not clamped to 0..1.
    if (!ReadFloats(v, f, 4, 3)) return false;
    out = {f[0], f[1], f[2], f[3]};
    return true;
}
bool ReadField(const Json& v, Rect& out) {
    float f[4] = {0, 0, 0, 0};
    if (!ReadFloats(v, f, 4, 4)) return false;
    out = {f[0], f[1], f[2], f[3]};
    return true;
}
bool ReadField(const Json& v, std::vector<std::string>& out) {
    if (!v.is_array()) return false;
    // Collected aside, so a bad element halfway leaves `out` untouched. An empty array is valid
    // and empties the list.
    std::vector<std::string> items;
    for (const auto& e : v) {
        if (!e.is_string()) return false;
        items.push_back(e.get<std::string>());
    }
    out = std::move(items);
    return true;
}
bool ReadField(const Json& v, std::vector<float>& out) {
    if (!v.is_array()) return false;
    std::vector<float> items;
    for (const auto& e : v) {
        float f = 0;
        if (!ReadFloat(e, f)) return false;
        items.push_back(f);
    }
    out = std::move(items);
    return true;
}
bool ReadField(const Json& v, std::vector<int>& out) {
    if (!v.is_array()) return false;
    std::vector<int> items;
    for (const auto& e : v) {
        int i = 0;
        // Follows the single-integer rules, so [1.9] gives 1 and one element out of range refuses
        // the whole list.
        if (!ReadInteger(e, i)) return false;
        items.push_back(i);
    }
    out = std::move(items);
    return true;
}
}  // namespace detail

const ComponentType::FieldSetter* ComponentType::FindField(const std::string& fieldName) const {
    auto it = fields.find(fieldName);
    // Points into the map: it survives the adding of other fields but not the type itself, which
    // Add destroys when the name is registered again.
    return it == fields.end() ? nullptr : &it->second;
}

std::vector<std::string> ComponentType::FieldNames() const {
    std::vector<std::string> names;
    for (const auto& [fieldName, setter] : fields) names.push_back(fieldName);
    return names;
}

ComponentType& ComponentRegistry::Add(ComponentType type) {
    auto& slot = Types()[type.Name()];
    // Replacing an entry destroys the old ComponentType, so references from an earlier Add and
    // pointers from an earlier Find of this name must not be used afterwards.
    slot = std::make_unique<ComponentType>(std::move(type));
    return *slot;
}

const ComponentType* ComponentRegistry::Find(const std::string& typeName) {
    auto it = Types().find(typeName);
    return it == Types().end() ? nullptr : it->second.get();
}

std::vector<std::string> ComponentRegistry::Names() {
    std::vector<std::string> out;
    for (const auto& [name, type] : Types()) out.push_back(name);
    return out;
}

// ---- Template instantiation ---------------------------------------------------------------------------

namespace {

// One component's stored fields, waiting until the whole tree exists. The pointers are borrowed:
// `fields` points into the JSON passed to Instantiate, and the component belongs to its object.
struct PendingFields {
    Component* component;
    const ComponentType* type;
    const Json* fields;
};

// Recursion follows the tree's levels, which are bounded by kMaxTemplateDepth.
SceneObject* Build(Engine& engine, const Json& node, SceneObject* parent, std::vector<PendingFields>& pending,
                   int level) {
    // Refused before anything is created, so the caller has nothing to undo. Here and below
    // contains() goes before operator[], since reading an absent key of a const JSON object is
    // undefined.
    if (!node.is_object() || !node.contains("name") || !node["name"].is_string()) return nullptr;
    SceneObject* object = engine.CreateObject(node["name"].get<std::string>(), parent);
    if (node.contains("active") && node["active"].is_boolean()) object->SetActive(node["active"].get<bool>());
    // The result is ignored: a position or scale that does not fit leaves the object's default
    // without a warning.
    if (node.contains("position")) detail::ReadField(node["position"], object->localPosition);
    if (node.contains("scale")) detail::ReadField(node["scale"], object->localScale);
    // "rotation": degrees about z (a UI element), or [x, y, z] Euler degrees (an object of the 3D scene).
    if (float degrees = 0; node.contains("rotation") && detail::ReadField(node["rotation"], degrees)) {
        // A plain number lands here; an array fails the float read and is tried as a Vec3 next,
        // where [0, 90] is enough and means 90 degrees about y.
        object->localRotation = Quat::AroundZ(degrees);
    } else if (Vec3 euler; node.contains("rotation") && detail::ReadField(node["rotation"], euler)) {
        object->localRotation = Quat::Euler(euler.x, euler.y, euler.z);
    }
    if (node.contains("components") && node["components"].is_array()) {
        for (const auto& entry : node["components"]) {
            const bool named = entry.is_object() && entry.contains("type") && entry["type"].is_string();
            const std::string typeName = named ? entry["type"].get<std::string>() : std::string();
            const ComponentType* type = ComponentRegistry::Find(typeName);
            if (!type) {
                Log::Warning("Template: unknown component type \"" + typeName + "\" on " + object->Path() + "; skipped");
                continue;
            }
            Component* component = object->AddComponent(type->Create(), typeName);
            if (entry.contains("enabled") && entry["enabled"].is_boolean()) {
                // Done before the wake walk, so a component stored as disabled gets OnWake but no
                // OnEnabled.
                component->SetEnabled(entry["enabled"].get<bool>());
            }
            if (entry.contains("fields") && entry["fields"].is_object()) {
                // Queued rather than set now, because a setter may look for an object that a later
                // node has yet to create.
                pending.push_back({component, type, &entry["fields"]});
            }
        }
    }
    if (node.contains("children") && node["children"].is_array() && !node["children"].empty()) {
        // The root is level 1, so an object at level kMaxTemplateDepth is kept and its children
        // are dropped.
        if (level >= kMaxTemplateDepth) {
            Log::Warning("Template: " + object->Path() + " is nested " + std::to_string(level) +
                         " objects deep; its children are skipped");
            return object;
        }
        for (const auto& child : node["children"]) {
            if (!Build(engine, child, object, pending, level + 1)) {
                Log::Warning("Template: a child of " + object->Path() + " has no name; skipped");
            }
        }
    }
    return object;
}

}  // namespace

SceneObject* Engine::Instantiate(const Json& tree, SceneObject* parent) {
    std::vector<PendingFields> pending;
    // A counter rather than a flag, so an Instantiate call made from within a setter does not end
    // the suspension of the outer one.
    ++wakeSuspended;
    SceneObject* root = Build(*this, tree, parent, pending, 1);
    // A setter that reads a value of the wrong kind gets a library exception (nlohmann's type_error):
    // that value does not fit either.
    auto set = [](const ComponentType::FieldSetter& setter, Component& component, const Json& value) {
        try {
            return setter(component, value);
        } catch (const std::exception&) {
            return false;
        }
    };
    for (const auto& p : pending) {
        for (const auto& [fieldName, value] : p.fields->items()) {
            const auto* setter = p.type->FindField(fieldName);
            if (!setter) {
                Log::Warning("Template: " + p.type->Name() + " has no field \"" + fieldName + "\"; skipped");
            } else if (!set(*setter, *p.component, value)) {
                Log::Warning("Template: field \"" + fieldName + "\" of " + p.type->Name() + " on " +
                             p.component->Owner().Path() + " does not fit; skipped");
            }
        }
    }
    --wakeSuspended;
    // Comes after the counter is lowered, so a refused root does not leave it raised. The queue
    // was empty in that case.
    if (!root) return nullptr;
    std::function<void(SceneObject&)> wake = [&](SceneObject& o) {
        // Skips the whole subtree; its components stay unwoken for as long as the object is
        // inactive.
        if (!o.ActiveInHierarchy()) return;
        // Walked by index with the size read anew each time, because a hook may add components and
        // make the vector reallocate.
        for (std::size_t i = 0; i < o.components.size(); ++i) {
            Component& c = *o.components[i];
            if (c.IsDestroyed()) continue;
            if (!c.woken) {
                // Set before the hook runs, so neither an exception nor a nested walk over the
                // same component delivers OnWake twice.
                c.woken = true;
                detail::RunHook(c, "OnWake", [&] { c.OnWake(); });
            }
            // Read after OnWake, which may have disabled the component. The mark set here is what
            // later earns it a matching OnDisabled.
            if (c.enabled && !c.enableSent) {
                c.enableSent = true;
                detail::RunHook(c, "OnEnabled", [&] { c.OnEnabled(); });
            }
        }
        // Children follow their parent's components, so a parent's OnWake has run before theirs.
        for (std::size_t i = 0; i < o.children.size(); ++i) wake(*o.children[i]);
    };
    wake(*root);
    return root;
}

}  // namespace platform
