/*
 * Hands the sources to the platform's module compiler in the order given and copies its image and
 * symbols into strings, which can hold binary data.
 */
#include "ModuleBuild.h"

#include "platform/interpreter/ModuleCompiler.h"

#include <stdexcept>

namespace Redizad::Pack {

ModuleImage CompileModule(const std::vector<ModuleFile>& files) {
    std::vector<platform::interp::ModuleSource> sources;
    sources.reserve(files.size());
    for (const ModuleFile& f : files) sources.push_back({f.name, f.text});
    auto compiled = platform::interp::CompileModule(sources);
    // A failed compile throws before any output is built.
    if (!compiled) throw std::runtime_error("module does not compile: " + compiled.error().message);
    ModuleImage out;
    out.image.assign(compiled->image.begin(), compiled->image.end());
    out.symbols.assign(compiled->symbols.begin(), compiled->symbols.end());
    return out;
}

}  // namespace Redizad::Pack
