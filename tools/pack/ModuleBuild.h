#pragma once
// Compiles the game module's Lua sources into the two files the shell downloads: "hotfix.dll" (the
// precompiled chunk) and "hotfix.pdb" (what the interpreter needs for readable stack traces).
#include <string>
#include <vector>

namespace Redizad::Pack {

struct ModuleFile {
    std::string name;  // path inside the module folder, "/"-separated, e.g. "Hotfix/AppEnterPoint.lua"
    std::string text;
};

struct ModuleImage {
    std::string image;    // hotfix.dll
    std::string symbols;  // hotfix.pdb
};

// Throws std::runtime_error with the compiler's message (file and line) when a source does not compile.
ModuleImage CompileModule(const std::vector<ModuleFile>& files);

}  // namespace Redizad::Pack
