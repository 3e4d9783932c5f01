#pragma once
// The files written from the module's surface (the binding registry of a domain with every
// registration made): the API reference, the Lua language server's annotations and the static
// checker's configuration. Pure functions of the entries, so the same registry gives the same bytes.
#include <string>
#include <vector>

#include "platform/interpreter/BindingRegistry.h"

namespace Redizad::Surface {

using Entries = std::vector<platform::interp::SurfaceEntry>;

// docs/module-api.md: every type, member and signature, grouped by the area that registered it.
std::string ModuleApiMarkdown(const Entries& entries);
// docs/module-types/redizad.lua: `---@class`, `---@field`, `---@param`, `---@return` for editors.
std::string LuaAnnotations(const Entries& entries);
// module/.luacheckrc: the sandbox's globals and every bound table and field, read-only unless the
// module may assign it; the module's own namespace "Hotfix" is writable and open.
std::string LuacheckConfig(const Entries& entries);

// The generated files, relative to the source tree, with their writers.
struct GeneratedFile {
    const char* path;
    std::string (*write)(const Entries&);
};
inline constexpr GeneratedFile kGeneratedFiles[] = {
    {"docs/module-api.md", &ModuleApiMarkdown},
    {"docs/module-types/redizad.lua", &LuaAnnotations},
    {"module/.luacheckrc", &LuacheckConfig},
};

}  // namespace Redizad::Surface
