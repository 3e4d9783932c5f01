#pragma once

#include "platform/interpreter/Result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::interp {

// A compiled module: `image` is what ships as the module file (code only, no debug information);
// `symbols` is its companion symbol file (the same code with line numbers and local names), bound to
// this exact image by the image's digest.
struct CompiledModule {
    std::vector<std::uint8_t> image;
    std::vector<std::uint8_t> symbols;
};

// One Lua source of a module. `name` is how stack traces name the chunk, e.g. "Hotfix/AppEnterPoint.lua".
struct ModuleSource {
    std::string name;
    std::string text;
};

// Compiles the module's Lua sources (run in the given order when the module loads) into an image and
// its symbols. Deterministic: the same sources give the same bytes. Returns an error carrying the
// compiler's message ("Hotfix/A.lua:3: ...") on a syntax error, on an empty list or on a repeated name.
[[nodiscard]] Result<CompiledModule> CompileModule(const std::vector<ModuleSource>& sources);

}  // namespace platform::interp
