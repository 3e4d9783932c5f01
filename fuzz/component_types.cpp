// Every registered component type (toolkit, media, scene, boot, diagnostics, update, module host, SDK,
// festival, UI components, map scene, net) in a template built from the input, with hostile field
// values, then a few frames stepped with injected input (pointer, touches, wheel, back key).
//
// Each input runs on an engine of its own over fresh folders, the shell's process-wide state reset
// before it, so one input replays alone as it ran. The input is either a template's JSON text (first
// byte "{") or a run of choices: per component, an object to put it on, a type, and up to four of its
// fields with a value from the table of hostile values (object paths of the tree among them); what is
// left after the last component ("!") is the input script. The template goes through its text and the
// bundle limits as templates from a bundle do. With RZFUZZ_SHOW set, the template text of each input
// is printed (to read what a kept input builds).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FreshShell.h"
#include "fuzz/FuzzSupport.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ResourceBundle.h"
#include "platform/json/Json.h"

namespace {

using platform::Json;

constexpr int kMaxObjects = 12;
constexpr int kMaxComponents = 24;
constexpr int kMaxInputSteps = 24;

struct Registered {
    std::vector<std::string> types;
    std::vector<std::vector<std::string>> fields;  // per type
};

const Registered& Types() {
    static const Registered registered = [] {
        rzfuzz::RegisterEveryComponentType();
        Registered r;
        r.types = platform::ComponentRegistry::Names();
        for (const auto& name : r.types) r.fields.push_back(platform::ComponentRegistry::Find(name)->FieldNames());
        return r;
    }();
    return registered;
}

Json Deep(int levels, bool arrays) {
    Json v = 1;
    for (int i = 0; i < levels; ++i) v = arrays ? Json::array({std::move(v)}) : Json{{"a", std::move(v)}};
    return v;
}

// A value no field expects: out of range, of another kind, huge, deep, or a path into the tree.
Json Hostile(rzfuzz::ByteReader& in, const std::vector<std::string>& paths) {
    switch (in.Byte() % 40) {
        case 0: return nullptr;
        case 1: return true;
        case 2: return false;
        case 3: return 0;
        case 4: return -1;
        case 5: return 1;
        case 6: return 2147483647;
        case 7: return -2147483647 - 1;
        case 8: return 2147483648LL;
        case 9: return INT64_MAX;
        case 10: return INT64_MIN;
        case 11: return UINT64_MAX;
        case 12: return 1e300;
        case 13: return -1e300;
        case 14: return 3.4e38;
        case 15: return 1e-45;
        case 16: return 0.5;
        case 17: return -0.5;
        case 18: return 1.1e9;
        case 19: return "";
        case 20: return std::string(65536, 'x');
        case 21: return "../../../outside";
        case 22: return "/";
        case 23: return "#FF00FF80";
        case 24: return "#zz";
        case 25: return Json::array();
        case 26: return Json::array({1e300, -1e300, 1e300, -1e300});
        case 27: return Json::array({Json::array({0, 0, 0}), Json::array({1, 1e30, -1e30, 1})});
        case 28: return Json{{"name", "x"}, {"duration", -1}, {"image", "missing"}};
        case 29: return Deep(60, true);
        case 30: return Deep(60, false);
        case 31: return Json(std::vector<int>(20000, 7));
        case 32: return Json(std::vector<std::string>(2000, "Root"));
        case 33: {
            Json v = Json::array();
            for (int i = 0, n = in.Byte() % 8; i < n; ++i) v.push_back(Hostile(in, paths));
            return v;
        }
        case 34: {
            Json v = Json::object();
            for (int i = 0, n = in.Byte() % 4; i < n; ++i) v[in.Bytes(8)] = Hostile(in, paths);
            return v;
        }
        case 35: return in.Bytes(32);  // not necessarily UTF-8: the text path refuses those
        case 36: return -0.0;
        case 37: return static_cast<double>(in.U16()) - 1000;
        default: return paths[in.Pick(paths.size())];
    }
}

// The tree the choices describe: objects under "Root" (each a child of an earlier one), components on
// them with fields.
Json BuildTemplate(rzfuzz::ByteReader& in) {
    const Registered& r = Types();
    std::vector<Json*> objects;
    std::vector<std::string> paths = {"", "Root"};
    Json root = {{"name", "Root"}, {"components", Json::array()}, {"children", Json::array()}};
    // Pointers into the tree stay valid: children are reserved up front.
    root["children"].get_ref<Json::array_t&>().reserve(kMaxObjects);
    objects.push_back(&root);
    for (int c = 0; c < kMaxComponents && !in.Empty(); ++c) {
        const std::uint8_t op = in.Byte();
        if (op == '!') break;
        Json* object = objects[in.Pick(objects.size())];
        if (op % 4 == 0 && static_cast<int>(objects.size()) < kMaxObjects) {
            const std::string name = "O" + std::to_string(objects.size());
            auto& children = root["children"].get_ref<Json::array_t&>();
            children.push_back({{"name", name}, {"components", Json::array()}, {"active", op % 8 != 4}});
            objects.push_back(&children.back());
            paths.push_back(name);
            paths.push_back("../" + name);
            object = objects.back();
        }
        const std::size_t type = in.Pick(r.types.size());
        Json fields = Json::object();
        const auto& names = r.fields[type];
        for (int f = 0, n = names.empty() ? 0 : in.Byte() % 5; f < n; ++f) {
            fields[names[in.Pick(names.size())]] = Hostile(in, paths);
        }
        Json entry = {{"type", r.types[type]}, {"fields", std::move(fields)}};
        if (op % 16 == 1) entry["enabled"] = false;
        (*object)["components"].push_back(std::move(entry));
    }
    return root;
}

float Coordinate(rzfuzz::ByteReader& in) {
    const std::uint8_t b = in.Byte();
    if (b == 255) return 1e9f;
    if (b == 254) return -1e9f;
    return static_cast<float>(b) * 8.0f;  // across and past a 1080 x 1920 screen
}

void RunInput(platform::Engine& engine, rzfuzz::ByteReader& in) {
    auto& input = engine.GetInput();
    const float steps[] = {1.0f / 60, 1.0f / 60, 0.0f, 0.1f, 0.5f, 2.0f};
    for (int i = 0; i < kMaxInputSteps && !in.Empty(); ++i) {
        switch (in.Byte() % 10) {
            case 0: input.InjectMouseMove({Coordinate(in), Coordinate(in)}); break;
            case 1: input.InjectMouseButton(in.Byte() % 4, true); break;
            case 2: input.InjectMouseButton(in.Byte() % 4, false); break;
            case 3: input.InjectWheel(in.Byte() % 2 ? 1e6f : -3.0f); break;
            case 4: {
                platform::Touch t;
                t.fingerId = in.Byte() % 12;
                t.position = {Coordinate(in), Coordinate(in)};
                t.phase = static_cast<platform::TouchPhase>(in.Byte() % 5);
                input.InjectTouch(t);
                break;
            }
            case 5: input.InjectKeyDown(static_cast<platform::Key>(in.Byte() % 7)); break;
            case 6: input.InjectKeyUp(static_cast<platform::Key>(in.Byte() % 7)); break;
            default: engine.Step(steps[in.Byte() % 6]); break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rzfuzz::QuietLog();
    Types();
    rzfuzz::ByteReader in(data, size);
    std::string text;
    if (size > 0 && data[0] == '{') {
        text.assign(rzfuzz::Text(data, size));
        in = rzfuzz::ByteReader(nullptr, 0);
    } else {
        text = platform::ToJsonText(BuildTemplate(in));
    }
    const auto tree = platform::TryParseJson(text, platform::kBundleJsonLimits);
    if (!tree) return 0;
    if (std::getenv("RZFUZZ_SHOW")) std::fprintf(stderr, "%s\n", text.c_str());
    rzfuzz::FreshShell shell;
    platform::Engine& engine = shell.Engine();
    engine.Instantiate(*tree);
    engine.Step(1.0f / 60);
    RunInput(engine, in);
    engine.RunFrames(3);
    return 0;
}
