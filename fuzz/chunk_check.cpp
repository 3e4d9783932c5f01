// Whatever the chunk reader accepts, Lua's loader must load without reading or writing out of bounds
// (the instructions are not verified, so nothing is run); the stripped form must be accepted too and
// be its own stripped form.
#include "platform/interpreter/detail/ChunkCheck.h"

#include <lua.hpp>

#include <cstdlib>

namespace {

struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
};

const char* ReadAll(lua_State*, void* ud, std::size_t* size) {
    auto* b = static_cast<Bytes*>(ud);
    *size = b->size;
    b->size = 0;
    return reinterpret_cast<const char*>(b->data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto stripped = platform::interp::detail::StrippedChunk({data, size});
    if (!stripped) return 0;
    auto again = platform::interp::detail::StrippedChunk(*stripped);
    if (!again || *again != *stripped) std::abort();
    lua_State* L = luaL_newstate();
    Bytes bytes{data, size};
    if (lua_load(L, ReadAll, &bytes, "=fuzz", "b") == LUA_OK) {
        lua_Debug ar;
        lua_getinfo(L, ">S", &ar);  // NOTE: not "L": Lua 5.4.4 crashes on it for stripped vararg functions
    }
    lua_close(L);
    return 0;
}
