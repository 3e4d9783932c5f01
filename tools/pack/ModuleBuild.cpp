#include "ModuleBuild.h"

#include <lua.hpp>

#include <memory>
#include <stdexcept>

namespace Redizad::Pack {
namespace {

struct LuaDeleter {
    void operator()(lua_State* L) const { lua_close(L); }
};

int AppendChunk(lua_State*, const void* data, size_t size, void* out) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
    return 0;
}

}  // namespace

// NOTE: provisional module format until the interpreter's own module compiler is available: every
// source is checked on its own (so errors name the right file and line), then all sources run in
// name order as one chunk; "hotfix.dll" is that chunk stripped, "hotfix.pdb" the same chunk with
// its line and local-variable information.
ModuleImage CompileModule(const std::vector<ModuleFile>& files) {
    std::unique_ptr<lua_State, LuaDeleter> L(luaL_newstate());
    if (!L) throw std::runtime_error("cannot create a Lua state");
    std::string combined;
    for (const ModuleFile& f : files) {
        const std::string chunkName = "@" + f.name;
        if (luaL_loadbuffer(L.get(), f.text.data(), f.text.size(), chunkName.c_str()) != LUA_OK) {
            const std::string message = lua_tostring(L.get(), -1);
            throw std::runtime_error("module source does not compile: " + message);
        }
        lua_pop(L.get(), 1);
        combined += "do -- " + f.name + "\n" + f.text + "\nend\n";
    }
    if (luaL_loadbuffer(L.get(), combined.data(), combined.size(), "@hotfix") != LUA_OK) {
        throw std::runtime_error(std::string("module does not compile as one chunk: ") + lua_tostring(L.get(), -1));
    }
    ModuleImage out;
    lua_dump(L.get(), AppendChunk, &out.image, 1);
    lua_dump(L.get(), AppendChunk, &out.symbols, 0);
    return out;
}

}  // namespace Redizad::Pack
