// Animation controllers from templates: the input is the field object of a "Media.Animator"
// component (states, sprite clips, transitions, conditions, parameters), instantiated on an object
// with an image and run for a few frames with its triggers set.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/json/Json.h"
#include "platform/media/Animator.h"
#include "platform/media/MediaTypes.h"
#include "platform/ui/UiTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& engine = rzfuzz::SharedEngine();
    static const bool registered = [] {
        platform::ui::RegisterUiTypes();
        platform::media::RegisterMediaTypes();
        return true;
    }();
    (void)registered;
    auto fields = platform::TryParseJson(rzfuzz::Text(data, size));
    if (!fields || !fields->is_object()) return 0;
    platform::Json tree = {{"name", "Animated"},
                           {"components", platform::Json::array({{{"type", "UI.Rect"}},
                                                                 {{"type", "UI.Image"}},
                                                                 {{"type", "Media.Animator"}, {"fields", *fields}}})}};
    if (platform::SceneObject* o = engine.Instantiate(tree)) {
        if (auto* animator = o->GetComponent<platform::media::Animator>()) {
            for (int frame = 0; frame < 4; ++frame) {
                if (frame == 1 && !animator->states.empty()) animator->Play(animator->states.back().name);
                if (frame == 2 && fields->contains("parameters") && (*fields)["parameters"].is_array()) {
                    for (const auto& p : (*fields)["parameters"]) {
                        if (p.is_object() && p.contains("name") && p["name"].is_string()) animator->SetTrigger(p["name"].get<std::string>());
                    }
                }
                engine.Step(0.25f);
            }
        }
    }
    rzfuzz::ClearScene();
    return 0;
}
