#pragma once
// Reads a precompiled Lua 5.4 chunk as lua_dump of this Lua build writes it, without handing it to
// Lua: Lua's own loader trusts every count and index in it (a wrong count of upvalue names writes past
// an array), so nothing from outside is loaded before it passes here.

#include "platform/interpreter/Result.h"

#include <cstdint>
#include <span>
#include <vector>

namespace platform::interp::detail {

// The same chunk with all debug information left out, byte for byte as lua_dump(strip) writes it;
// an error when the bytes are not a well-formed chunk of this Lua build (header, sizes, constant
// kinds, upvalue descriptors, nesting, and debug information consistent with the code it describes).
Result<std::vector<std::uint8_t>> StrippedChunk(std::span<const std::uint8_t> chunk);

}  // namespace platform::interp::detail
