/*
 * Helpers that compile Lua sources and load them into a domain, reporting a failure as a test
 * failure at once.
 */
#pragma once

#include "platform/interpreter/Domain.h"
#include "platform/interpreter/ModuleCompiler.h"

#include <gtest/gtest.h>

namespace interp_test {

using namespace platform::interp;

// On failure this records the error and returns an empty module, so the calling test goes on and
// its later checks fail too.
inline CompiledModule Compile(const std::vector<ModuleSource>& sources) {
    auto m = CompileModule(sources);
    EXPECT_TRUE(m) << (m ? "" : m.error().message);
    return m ? *m : CompiledModule{};
}

// Compiles and loads one source into the domain, with its symbols.
inline void LoadSource(Domain& domain, const std::string& name, const std::string& text) {
    // The assertion below leaves only this function; the calling test continues.
    const auto m = Compile({{name, text}});
    const auto status = domain.LoadModule(m.image, m.symbols);
    ASSERT_TRUE(status) << status.error().message;
}

}  // namespace interp_test
