#pragma once
/* The binary interface between the shell and a natively loaded code module (a shared library).
 *
 * A module exports one C function, RZ_NATIVE_ENTRY_SYMBOL, that receives the host's callback table and
 * returns the module's table of types: each type has a parameterless factory, a destructor and methods
 * found by name. A method takes either `argCount` UTF-8 texts or one opaque scene-object handle, and
 * returns 0 on success (any other value is a failure the host reports to its caller). No C++ exception
 * may leave a module function. Every pointer in the table must stay valid until the library is unloaded.
 * Plain C, so a module can be built by any compiler. */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RZ_NATIVE_ABI_VERSION 1u
#define RZ_NATIVE_ENTRY_SYMBOL "redizad_native_module_v1"

enum RzNativeArgKind {
    RZ_NATIVE_ARGS_TEXTS = 0,        /* `argCount` texts, in order */
    RZ_NATIVE_ARGS_SCENE_OBJECT = 1  /* one scene-object handle; argCount must be 1 */
};

/* What the host offers a module. Valid while the module is loaded. */
typedef struct RzNativeHost {
    uint32_t abiVersion;
    void* context;
    /* level: 0 info, 1 warning, 2 error. */
    void (*log)(void* context, int level, const char* text);
    /* Copies the scene object's name (NUL-terminated, cut to outSize - 1 bytes) into out and returns its
     * full length, or returns -1 when the handle names no live scene object. */
    long (*objectName)(void* context, const void* object, char* out, size_t outSize);
} RzNativeHost;

typedef struct RzNativeMethod {
    const char* name;
    uint32_t argKind;  /* enum RzNativeArgKind */
    uint32_t argCount;
    /* args: argCount pointers, to NUL-terminated texts or to the scene-object handle. */
    int (*call)(void* self, const void* const* args);
} RzNativeMethod;

typedef struct RzNativeType {
    const char* name;  /* full type name, e.g. "Hotfix.AppEnterPoint" */
    void* (*create)(void);  /* a new instance, or NULL on failure */
    void (*destroy)(void* self);
    const RzNativeMethod* methods;
    uint32_t methodCount;
} RzNativeType;

typedef struct RzNativeModuleTable {
    uint32_t abiVersion;  /* RZ_NATIVE_ABI_VERSION */
    uint32_t typeCount;
    const RzNativeType* types;
} RzNativeModuleTable;

typedef const RzNativeModuleTable* (*RzNativeEntryFn)(const RzNativeHost* host);

#ifdef __cplusplus
}
#endif
