// Screen templates with the shell's UI component types: the JSON parsed under the bundle limits,
// instantiated into the scene (toolkit, media and every UI component family) and run for a few frames
// with a pointer pressed, moved and released over it, so the components' field readers and their
// first frames see the input.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ResourceBundle.h"
#include "platform/json/Json.h"
#include "platform/media/MediaTypes.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/UiTypes.h"
#include "shell/ui/registry/UiComponentTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& engine = rzfuzz::SharedEngine();
    static const bool registered = [] {
        platform::ui::RegisterUiTypes();
        platform::media::RegisterMediaTypes();
        Redizad::RegisterUiComponentTypes();
        return true;
    }();
    (void)registered;
    auto tree = platform::TryParseJson(rzfuzz::Text(data, size), platform::kBundleJsonLimits);
    if (!tree) return 0;
    platform::ui::PointerEvents::Ensure();
    engine.Instantiate(*tree);
    auto& input = engine.GetInput();
    input.InjectMouseMove({50, 50});
    input.InjectMouseButton(0, true);
    engine.Step(1.0f / 60.0f);
    input.InjectMouseMove({80, 20});
    engine.Step(1.0f / 60.0f);
    input.InjectMouseButton(0, false);
    engine.Step(0.5f);
    rzfuzz::ClearScene();
    return 0;
}
