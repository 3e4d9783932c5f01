#pragma once

#include <lua.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::interp::detail {

// The precompiled form of the Lua function at `index`; `strip` leaves out all debug information.
// Empty when writing failed (out of memory).
inline std::optional<std::vector<std::uint8_t>> DumpFunction(lua_State* L, int index, bool strip) {
    std::vector<std::uint8_t> out;
    lua_pushvalue(L, index);
    // NOTE: the writer is called from C; an exception must not cross it.
    const int rc = lua_dump(
        L,
        [](lua_State*, const void* p, size_t size, void* ud) -> int {
            try {
                auto* v = static_cast<std::vector<std::uint8_t>*>(ud);
                const auto* b = static_cast<const std::uint8_t*>(p);
                v->insert(v->end(), b, b + size);
                return 0;
            } catch (...) {
                return 1;
            }
        },
        &out, strip ? 1 : 0);
    lua_pop(L, 1);
    if (rc != 0) return std::nullopt;
    return out;
}

}  // namespace platform::interp::detail
