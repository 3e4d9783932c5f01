#pragma once

// What a domain's registrations make reachable from the module: every native function, bound type,
// member and value put at a dotted name, with its parameter and result types written the way the Lua
// language server writes them ("integer", "string?", "Vector3", "fun(arg1: string)", a bound type's
// full name). The Domain records into it as it registers; the tools that write the module's API
// reference, its editor annotations and its static-check configuration read it.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace platform::interp {

struct SurfaceEntry {
    enum class Kind {
        Function,        // a native function at a dotted name: owner.name(...)
        Type,            // a bound native type's registration table (or a value type)
        Method,          // obj:name(...) of a bound type
        StaticFunction,  // Type.name(...)
        Property,        // obj.name
        StaticProperty,  // Type.name
        Value,           // a plain value or a table at a dotted name
        Library,         // a global or library member of the interpreter's own sandbox
    };
    Kind kind = Kind::Function;
    std::string owner;  // the table it lives in ("Redizad.AppConfig"); "" for globals
    std::string name;   // its own name ("inst")
    std::vector<std::string> parameters;      // parameter types; "..." for any count of anything
    std::vector<std::string> parameterNames;  // known only for functions written in Lua; else empty
    std::string result;                       // result or value type; "" for none
    bool writable = false;                    // properties: the module may assign them
    std::string area;                         // the part of the shell that registered it

    std::string Path() const { return owner.empty() ? name : owner + "." + name; }
};

class BindingRegistry {
public:
    // Entries recorded from now on belong to `area` (until the next call).
    void SetArea(std::string area) { currentArea = std::move(area); }
    const std::string& Area() const { return currentArea; }

    // Records an entry in the current area. A setter of a property already recorded marks it writable.
    void Add(SurfaceEntry entry);
    // The bound native type behind `tag`, for the type texts that name it.
    void NameType(const void* tag, std::string fullName) { typeNames[tag] = std::move(fullName); }

    // Every entry in registration order, with the native types of its texts named (a type never bound
    // in the domain reads "userdata").
    std::vector<SurfaceEntry> Entries() const;

private:
    std::string Resolve(const std::string& text) const;

    std::string currentArea = "Module host";
    std::vector<SurfaceEntry> entries;
    std::map<std::string, std::size_t> byPath;
    std::map<const void*, std::string> typeNames;
};

namespace detail {
// The placeholder a type text carries for a bound native type until the registry names it.
std::string NativeTypeToken(const void* tag);
}  // namespace detail

}  // namespace platform::interp
