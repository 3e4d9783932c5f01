#include "tools/surface/SurfaceFiles.h"

#include <map>
#include <set>
#include <sstream>

namespace Redizad::Surface {
namespace {

using platform::interp::SurfaceEntry;
using Kind = SurfaceEntry::Kind;

constexpr const char* kLuaLibraryArea = "Lua standard library";
// The module's own namespace: the module defines most of it, the shell adds a few tables inside.
constexpr const char* kModuleNamespace = "Hotfix";

bool IsCallable(Kind k) { return k == Kind::Function || k == Kind::Method || k == Kind::StaticFunction; }

std::string ParameterName(const SurfaceEntry& e, std::size_t i) {
    if (e.parameters[i] == "...") return "...";
    if (i < e.parameterNames.size()) return e.parameterNames[i];
    return "arg" + std::to_string(i + 1);
}

std::string ParameterList(const SurfaceEntry& e, bool typed) {
    std::string out;
    for (std::size_t i = 0; i < e.parameters.size(); ++i) {
        if (i) out += ", ";
        out += ParameterName(e, i);
        if (typed && e.parameters[i] != "...") out += ": " + e.parameters[i];
    }
    return out;
}

std::string Signature(const SurfaceEntry& e) {
    switch (e.kind) {
    case Kind::Function:
    case Kind::StaticFunction:
        return e.Path() + "(" + ParameterList(e, true) + ")" + (e.result.empty() ? "" : " -> " + e.result);
    case Kind::Method:
        return "obj:" + e.name + "(" + ParameterList(e, true) + ")" + (e.result.empty() ? "" : " -> " + e.result);
    case Kind::Property: return "obj." + e.name + ": " + e.result + (e.writable ? " (read, write)" : " (read)");
    case Kind::StaticProperty: return e.Path() + ": " + e.result + (e.writable ? " (read, write)" : " (read)");
    case Kind::Type: return e.Path() + " (bound type)";
    case Kind::Value:
    case Kind::Library: return e.Path() + ": " + e.result;
    }
    return e.Path();
}

const char* KindText(Kind k) {
    switch (k) {
    case Kind::Function: return "function";
    case Kind::Type: return "type";
    case Kind::Method: return "method";
    case Kind::StaticFunction: return "static function";
    case Kind::Property: return "property";
    case Kind::StaticProperty: return "static property";
    case Kind::Value: return "value";
    case Kind::Library: return "library";
    }
    return "";
}

// The dotted prefixes of a path, shortest first ("A.B.C" -> "A", "A.B").
std::vector<std::string> Prefixes(const std::string& path) {
    std::vector<std::string> out;
    for (std::size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', dot + 1))
        out.push_back(path.substr(0, dot));
    return out;
}

// Tables reached by a dotted name, with what lives directly in each.
struct Table {
    std::vector<const SurfaceEntry*> members;
    std::set<std::string> children;  // names of the tables inside
    bool boundType = false;
};

std::map<std::string, Table> Tables(const Entries& entries, bool withLibrary) {
    std::map<std::string, Table> tables;
    for (const auto& e : entries) {
        if ((e.kind == Kind::Library) != withLibrary) continue;
        const std::string path = e.Path();
        if (e.kind == Kind::Type || (e.kind == Kind::Value && e.result == "table") ||
            (e.kind == Kind::Library && e.result == "table")) {
            Table& t = tables[path];
            t.boundType = t.boundType || e.kind == Kind::Type;
        } else {
            tables[e.owner].members.push_back(&e);
        }
        std::string parent;
        for (const auto& prefix : Prefixes(path)) {
            tables[parent].children.insert(prefix.substr(parent.empty() ? 0 : parent.size() + 1));
            tables[prefix];
            parent = prefix;
        }
        tables[parent].children.insert(e.name);
    }
    // The root "table" lists the globals.
    for (auto& [path, t] : tables) {
        for (auto it = t.children.begin(); it != t.children.end();) {
            const std::string child = path.empty() ? *it : path + "." + *it;
            it = tables.count(child) ? std::next(it) : t.children.erase(it);
        }
    }
    return tables;
}

std::string LuaQuote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string ModuleApiMarkdown(const Entries& entries) {
    std::ostringstream out;
    out << "# The module's API\n\n"
           "Generated from the binding registry by `cmake --build build --target module-surface`; do not edit.\n"
           "Everything below is what the shell registers for the hot-update module, in the order the module\n"
           "host registers it. Types are written as the Lua language server writes them (`T?`: may be nil,\n"
           "`T[]`: an array, `fun(...)`: a module function the shell calls back, `any`: any value); a bound\n"
           "type is named by its full name. `obj` stands for an instance of the table's bound type.\n"
           "Editors load the same surface from docs/module-types/redizad.lua (see module/.luarc.json).\n";
    std::vector<std::string> areas;
    std::map<std::string, std::map<std::string, std::vector<const SurfaceEntry*>>> byArea;
    std::vector<std::string> library;
    for (const auto& e : entries) {
        if (e.area == kLuaLibraryArea) {
            if (e.owner.empty()) library.push_back(e.name);
            continue;
        }
        if (!byArea.count(e.area)) areas.push_back(e.area);
        const std::string table = e.kind == Kind::Type ? e.Path() : e.owner;
        byArea[e.area][table].push_back(&e);
    }
    for (const auto& area : areas) {
        out << "\n## " << area << "\n";
        for (const auto& [table, members] : byArea[area]) {
            out << "\n### `" << (table.empty() ? "(globals)" : table) << "`\n\n| member | kind | signature |\n|---|---|---|\n";
            for (const auto* e : members) {
                out << "| `" << (e->kind == Kind::Type ? e->Path() : e->name) << "` | " << KindText(e->kind) << " | `"
                    << Signature(*e) << "` |\n";
            }
        }
    }
    out << "\n## " << kLuaLibraryArea << "\n\nThe sandbox's globals (docs/interpreter.md, \"The sandbox\"): ";
    for (std::size_t i = 0; i < library.size(); ++i) out << (i ? ", `" : "`") << library[i] << "`";
    out << ".\n";
    return out.str();
}

std::string LuaAnnotations(const Entries& entries) {
    std::ostringstream out;
    out << "---@meta\n"
           "-- The shell's surface for the hot-update module, for the Lua language server.\n"
           "-- Generated from the binding registry by `cmake --build build --target module-surface`; do not edit.\n";
    const auto tables = Tables(entries, false);
    for (const auto& [path, table] : tables) {
        if (path.empty()) continue;
        out << "\n---@class " << path << "\n";
        // The value types are called like their constructor: Vector3(x, y, z).
        for (const auto* e : table.members) {
            if (e->kind == Kind::StaticFunction && e->name == "new") out << "---@overload fun(...): " << path << "\n";
        }
        for (const auto& child : table.children) out << "---@field " << child << " " << path << "." << child << "\n";
        for (const auto* e : table.members) {
            if (e->kind == Kind::Property || e->kind == Kind::StaticProperty || e->kind == Kind::Value)
                out << "---@field " << e->name << " " << (e->result.empty() ? "any" : e->result) << "\n";
        }
        out << path << " = {}\n";
        for (const auto* e : table.members) {
            if (!IsCallable(e->kind)) continue;
            out << "\n";
            for (std::size_t i = 0; i < e->parameters.size(); ++i) {
                out << "---@param " << ParameterName(*e, i) << " "
                    << (e->parameters[i] == "..." ? "any" : e->parameters[i]) << "\n";
            }
            if (!e->result.empty()) out << "---@return " << e->result << "\n";
            out << "function " << path << (e->kind == Kind::Method ? ":" : ".") << e->name << "("
                << ParameterList(*e, false) << ") end\n";
        }
    }
    return out.str();
}

std::string LuacheckConfig(const Entries& entries) {
    const auto tables = Tables(entries, false);
    const auto library = Tables(entries, true);
    // Instance members of each bound type, to check one step past a static property giving one.
    std::map<std::string, std::vector<const SurfaceEntry*>> instance;
    for (const auto& e : entries)
        if (e.kind == Kind::Method || e.kind == Kind::Property) instance[e.owner].push_back(&e);

    std::ostringstream out;
    out << "-- The static check of the module against what the shell binds (luacheck).\n"
           "-- Generated from the binding registry by `cmake --build build --target module-surface`; do not edit.\n"
           "std = \"none\"\n"
           "max_line_length = false\n"
           "-- Component hooks are methods by contract: one that ignores its object is fine.\n"
           "self = false\n";
    auto writeTable = [&](auto& self, const std::map<std::string, Table>& from, const std::string& path,
                          int depth) -> void {
        const Table& t = from.at(path);
        const std::string pad(static_cast<std::size_t>(depth) * 2, ' ');
        out << "{";
        if (path == kModuleNamespace) out << " other_fields = true, read_only = false,";
        if (t.children.empty() && t.members.empty()) out << " other_fields = true,";
        out << " fields = {\n";
        std::set<std::string> written;
        for (const auto& child : t.children) {
            out << pad << "  [" << LuaQuote(child) << "] = ";
            self(self, from, path.empty() ? child : path + "." + child, depth + 1);
            out << ",\n";
            written.insert(child);
        }
        for (const auto* e : t.members) {
            if (!written.insert(e->name).second || e->kind == Kind::Method || e->kind == Kind::Property) continue;
            out << pad << "  [" << LuaQuote(e->name) << "] = {";
            if (e->writable) out << " read_only = false,";
            auto inst = instance.find(e->result);
            if (e->kind == Kind::StaticProperty && inst != instance.end()) {
                out << " fields = {";
                for (const auto* m : inst->second) {
                    out << " [" << LuaQuote(m->name) << "] = {" << (m->writable ? " read_only = false," : "")
                        << " other_fields = true },";
                }
                out << " }";
            } else {
                out << " other_fields = true";
            }
            out << " },\n";
        }
        out << pad << "} }";
    };
    out << "read_globals = {\n";
    for (const auto& name : library.at("").children) {
        out << "  [" << LuaQuote(name) << "] = ";
        writeTable(writeTable, library, name, 1);
        out << ",\n";
    }
    for (const auto* e : library.at("").members) out << "  [" << LuaQuote(e->name) << "] = {},\n";
    for (const auto& name : tables.at("").children) {
        if (name == kModuleNamespace) continue;
        out << "  [" << LuaQuote(name) << "] = ";
        writeTable(writeTable, tables, name, 1);
        out << ",\n";
    }
    for (const auto* e : tables.at("").members) out << "  [" << LuaQuote(e->name) << "] = { other_fields = true },\n";
    out << "}\n";
    if (tables.at("").children.count(kModuleNamespace)) {
        out << "globals = {\n  [" << LuaQuote(kModuleNamespace) << "] = ";
        writeTable(writeTable, tables, kModuleNamespace, 1);
        out << ",\n}\n";
    } else {
        out << "globals = { [" << LuaQuote(kModuleNamespace) << "] = { other_fields = true, read_only = false } }\n";
    }
    return out.str();
}

}  // namespace Redizad::Surface
