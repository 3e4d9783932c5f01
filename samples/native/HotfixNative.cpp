// A small hot-update module for the native loader: the entry "Hotfix.AppEnterPoint" with "Run" and a
// probe type whose methods take one, two and three texts. Each call reports what it received, and how
// many calls its own instance has seen, through the host's log, so a caller can tell fresh instances
// from reused ones. When REDIZAD_NATIVE_SAMPLE_MARKER names a file, loading the library appends a line
// to it (before any host call), so tests can tell whether the library was ever loaded.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/native/NativeModuleAbi.h"

namespace {

const RzNativeHost* host = nullptr;

void Say(const std::string& text) {
    if (host && host->log) host->log(host->context, 0, text.c_str());
}

const char* Text(const void* const* args, int i) { return static_cast<const char*>(args[i]); }

// Runs when the library is loaded, before the host has called anything.
struct LoadMarker {
    LoadMarker() {
        if (const char* file = std::getenv("REDIZAD_NATIVE_SAMPLE_MARKER")) {
            if (std::FILE* f = std::fopen(file, "a")) {
                std::fputs("loaded\n", f);
                std::fclose(f);
            }
        }
    }
} loadMarker;

template <class T>
void* Create() {
    return new (std::nothrow) T();
}

template <class T>
void Destroy(void* self) {
    delete static_cast<T*>(self);
}

struct AppEnterPoint {
    static int Run(void* /*self*/, const void* const* args) {
        char name[128] = {0};
        std::string who = "an unknown object";
        if (host && host->objectName && host->objectName(host->context, args[0], name, sizeof name) >= 0) who = name;
        Say("[Hotfix] AppEnterPoint.Run (native) on " + who);
        return 0;
    }
};

// Keeps what it received in instance fields; "calls" counts the calls this instance has seen.
struct RefCallProbe {
    int calls = 0;
    std::string last;

    int Record(const std::string& method, const std::string& texts) {
        try {
            ++calls;
            last = texts;
            Say("[Hotfix] RefCallProbe." + method + " " + last + " (call " + std::to_string(calls) + " on this instance)");
            return 0;
        } catch (...) {
            return 1;
        }
    }
    static int P1(void* self, const void* const* args) {
        return static_cast<RefCallProbe*>(self)->Record("P1", Text(args, 0));
    }
    static int P2(void* self, const void* const* args) {
        return static_cast<RefCallProbe*>(self)->Record("P2", std::string(Text(args, 0)) + "|" + Text(args, 1));
    }
    static int P3(void* self, const void* const* args) {
        return static_cast<RefCallProbe*>(self)->Record(
            "P3", std::string(Text(args, 0)) + "|" + Text(args, 1) + "|" + Text(args, 2));
    }
    static int Fail(void*, const void* const*) { return 7; }
};

const RzNativeMethod kEntryMethods[] = {
    {"Run", RZ_NATIVE_ARGS_SCENE_OBJECT, 1, &AppEnterPoint::Run},
};

const RzNativeMethod kProbeMethods[] = {
    {"P1", RZ_NATIVE_ARGS_TEXTS, 1, &RefCallProbe::P1},
    {"P2", RZ_NATIVE_ARGS_TEXTS, 2, &RefCallProbe::P2},
    {"P3", RZ_NATIVE_ARGS_TEXTS, 3, &RefCallProbe::P3},
    {"Fail", RZ_NATIVE_ARGS_TEXTS, 0, &RefCallProbe::Fail},
};

const RzNativeType kTypes[] = {
    {"Hotfix.AppEnterPoint", &Create<AppEnterPoint>, &Destroy<AppEnterPoint>, kEntryMethods, 1},
    {"Hotfix.RefCallProbe", &Create<RefCallProbe>, &Destroy<RefCallProbe>, kProbeMethods, 4},
};

const RzNativeModuleTable kTable = {RZ_NATIVE_ABI_VERSION, 2, kTypes};

}  // namespace

extern "C" __attribute__((visibility("default"))) const RzNativeModuleTable* redizad_native_module_v1(
    const RzNativeHost* hostCalls) {
    if (!hostCalls || hostCalls->abiVersion != RZ_NATIVE_ABI_VERSION) return nullptr;
    host = hostCalls;
    return &kTable;
}
