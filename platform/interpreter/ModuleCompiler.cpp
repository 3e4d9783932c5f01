/*
 * Turns Lua sources into an image and its symbols by loading each source in a temporary Lua state
 * and dumping the resulting function twice, without and with debug information. No source is run
 * here, and the first failure ends the whole compile.
 */
#include "platform/interpreter/ModuleCompiler.h"

#include "platform/interpreter/detail/LuaDump.h"
#include "platform/interpreter/detail/ModuleImage.h"

#include <lua.hpp>

#include <memory>
#include <set>

namespace platform::interp {

Result<CompiledModule> CompileModule(const std::vector<ModuleSource>& sources) {
    if (sources.empty()) return Error{"module compiler: no sources", {}};
    std::set<std::string> names;
    for (const auto& s : sources) {
        if (s.name.empty()) return Error{"module compiler: a source has no name", {}};
        if (!names.insert(s.name).second) return Error{"module compiler: repeated source name " + s.name, {}};
    }

    std::unique_ptr<lua_State, decltype(&lua_close)> state(luaL_newstate(), &lua_close);
    if (!state) return Error{"module compiler: out of memory", {}};
    lua_State* L = state.get();

    std::vector<detail::ImageChunk> code, symbols;
    for (const auto& s : sources) {
        // Lua reads a leading "@" as marking a file name, so messages start "Hotfix/A.lua:3:"
        // instead of quoting the source text.
        const std::string chunkName = "@" + s.name;
        // Mode "t" accepts source text only; a precompiled chunk is refused as an error.
        if (luaL_loadbufferx(L, s.text.data(), s.text.size(), chunkName.c_str(), "t") != LUA_OK) {
            // The message is copied before the pop, since Lua owns the string.
            Error e{lua_tostring(L, -1) ? lua_tostring(L, -1) : "syntax error", {}};
            lua_pop(L, 1);
            return e;
        }
        // Both dumps read the function at the stack top, so the pop must follow them.
        auto stripped = detail::DumpFunction(L, -1, true);
        auto full = detail::DumpFunction(L, -1, false);
        lua_pop(L, 1);
        if (!stripped || !full) return Error{"module compiler: could not write " + s.name, {}};
        code.push_back({s.name, std::move(*stripped)});
        symbols.push_back({s.name, std::move(*full)});
    }

    CompiledModule out;
    out.image = detail::WriteImage(code);
    // The digest covers the finished image bytes, so the image must be written first.
    out.symbols = detail::WriteSymbols(detail::Sha256(out.image), symbols);
    return out;
}

}  // namespace platform::interp
