// A native module whose exported table is malformed in the way REDIZAD_BAD_TABLE names (read at each
// load), for the loader's table checks.
#include <cstdlib>
#include <cstring>

#include "platform/native/NativeModuleAbi.h"

namespace {

// Every type's Create hands out the address of this one object, so a handle is non-null and
// Destroy has nothing to free.
int instance = 0;
void* Create() { return &instance; }
void Destroy(void*) {}
int Call(void*, const void* const*) { return 0; }

const RzNativeMethod kMethods[] = {{"M", RZ_NATIVE_ARGS_TEXTS, 1, &Call}};
const RzNativeMethod kBadKind[] = {{"M", 9, 1, &Call}};
const RzNativeMethod kObjectWithTwo[] = {{"M", RZ_NATIVE_ARGS_SCENE_OBJECT, 2, &Call}};
const RzNativeMethod kNoCall[] = {{"M", RZ_NATIVE_ARGS_TEXTS, 1, nullptr}};
const RzNativeMethod kTwins[] = {{"M", RZ_NATIVE_ARGS_TEXTS, 1, &Call}, {"M", RZ_NATIVE_ARGS_TEXTS, 2, &Call}};

// Static storage, since types[0].name may point here after Make has returned.
char longName[400];

RzNativeType types[2];
RzNativeModuleTable table;

// Rebuilds both types and the table on every call, so a fault set by an earlier call doesn't carry
// over to this one. A fault that matches none of the names leaves the well-formed table with its
// single type T.
const RzNativeModuleTable* Make(const char* fault) {
    types[0] = {"T", &Create, &Destroy, kMethods, 1};
    types[1] = {"U", &Create, &Destroy, kMethods, 1};
    table = {RZ_NATIVE_ABI_VERSION, 1, types};
    if (!std::strcmp(fault, "null")) return nullptr;
    if (!std::strcmp(fault, "version")) table.abiVersion = 99;
    // The count goes far beyond the two-element array, so a loader has to check it before walking
    // the list.
    if (!std::strcmp(fault, "types")) table.typeCount = 100000;
    if (!std::strcmp(fault, "no-types")) table.types = nullptr;
    if (!std::strcmp(fault, "no-name")) types[0].name = nullptr;
    if (!std::strcmp(fault, "empty-name")) types[0].name = "";
    if (!std::strcmp(fault, "long-name")) {
        std::memset(longName, 'a', sizeof longName);  // no terminator within the limit
        types[0].name = longName;
    }
    if (!std::strcmp(fault, "twin-types")) {
        // U lies outside the table while typeCount is 1, so the twin shows up once the count is
        // raised as well.
        types[1].name = "T";
        table.typeCount = 2;
    }
    if (!std::strcmp(fault, "no-factory")) types[0].create = nullptr;
    if (!std::strcmp(fault, "methods")) types[0].methodCount = 100000;
    if (!std::strcmp(fault, "no-methods")) types[0].methods = nullptr;
    if (!std::strcmp(fault, "kind")) types[0].methods = kBadKind;
    if (!std::strcmp(fault, "object-two")) types[0].methods = kObjectWithTwo;
    if (!std::strcmp(fault, "no-call")) types[0].methods = kNoCall;
    if (!std::strcmp(fault, "twin-methods")) {  // allowed at load, refused when called by name
        types[0].methods = kTwins;
        types[0].methodCount = 2;
    }
    return &table;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const RzNativeModuleTable* redizad_native_module_v1(const RzNativeHost*) {
    // getenv gives null when the variable is unset, and strcmp must not be handed null.
    const char* fault = std::getenv("REDIZAD_BAD_TABLE");
    return Make(fault ? fault : "");
}
