// A call into the hot-update module through the readiness-gated queue (HotfixCallQueue, the module
// host's seam, the interpreter's protected call) against a raw Lua call of the same function by
// registry reference (lua_rawgeti + lua_pcall) on the same interpreter state, with the same text.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/engine/Log.h"
#include "platform/interpreter/ModuleCompiler.h"
#include "platform/interpreter/detail/Core.h"
#include "shell/hotfix_host/HotfixCallQueue.h"
#include "shell/hotfix_host/HotfixEnterpoint.h"
#include "shell/hotfix_host/ModuleRuntime.h"

namespace {

using Redizad::HotfixCallQueue;
using Redizad::HotfixStatusType;

// A module whose SDK entry counts its calls, as a light module method would.
constexpr const char* kModule = R"(
Hotfix = Hotfix or {}
Hotfix.SDKCalls = Hotfix.SDKCalls or {}
local calls = 0
function Hotfix.SDKCalls.OnPurchase(json) calls = calls + #json end
)";

// A text of the size the SDK callbacks pass (a short JSON object).
const std::string kText = R"({"code":0,"sku":"gems_100","token":"t0k3n"})";

// The module loaded into a runtime that the queue reaches, the state already UserReady.
struct LoadedModule {
    std::shared_ptr<Redizad::ModuleRuntime> runtime;

    LoadedModule() {
        platform::Log::SetConsole(false);
        runtime = Redizad::ModuleRuntime::Create({});
        auto compiled = platform::interp::CompileModule({{"Hotfix/SDKCalls.lua", kModule}});
        if (!compiled || !runtime->Domain().LoadModule(compiled->image)) {
            std::fprintf(stderr, "bench_module_call: the module does not load\n");
            std::exit(1);
        }
        HotfixCallQueue::ResetForProcessStart();
        Redizad::HotfixEnterpoint::AttachQueue(runtime);
        HotfixCallQueue::OnSetHotfixStatus(HotfixStatusType::UserReady);
    }
    ~LoadedModule() {
        HotfixCallQueue::ResetForProcessStart();
        runtime->Dispose();
    }
};

void BM_GatedModuleCall(benchmark::State& state) {
    LoadedModule module;
    const std::string type = "Hotfix.SDKCalls";
    const std::string method = "OnPurchase";
    for (auto _ : state) {
        HotfixCallQueue::CallModuleMethod_P1(HotfixStatusType::GameInited, type, method, kText);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GatedModuleCall);

// The interpreter seam alone (Domain::CallStatic), without the queue and the module host: shows what the
// layers above it add.
void BM_DomainCallStatic(benchmark::State& state) {
    LoadedModule module;
    const std::string_view texts[] = {kText};
    for (auto _ : state) {
        auto r = module.runtime->Domain().CallStatic("Hotfix.SDKCalls", "OnPurchase", texts);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DomainCallStatic);

void BM_RawLuaCallByReference(benchmark::State& state) {
    LoadedModule module;
    lua_State* L = platform::interp::detail::CoreOf(module.runtime->Domain()).L;
    lua_getglobal(L, "Hotfix");
    lua_getfield(L, -1, "SDKCalls");
    lua_getfield(L, -1, "OnPurchase");
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 2);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushlstring(L, kText.data(), kText.size());
        if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            lua_pop(L, 1);
            break;
        }
    }
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawLuaCallByReference);

}  // namespace

BENCHMARK_MAIN();
