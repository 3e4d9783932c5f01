// Templates of the decorative map scene: the text of a template asset parsed as bundles parse it,
// instantiated with the scene, UI, media and map component types, and run for a few frames (the
// components start, cars and cameras move, the visibility pass runs).
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ResourceBundle.h"
#include "platform/json/Json.h"
#include "platform/media/MediaTypes.h"
#include "platform/ui/UiTypes.h"
#include "shell/decor/DecorTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& engine = rzfuzz::SharedEngine();
    static const bool registered = [] {
        platform::ui::RegisterUiTypes();
        platform::media::RegisterMediaTypes();
        Redizad::RegisterDecorTypes();
        return true;
    }();
    (void)registered;
    const auto tree = platform::TryParseJson(rzfuzz::Text(data, size), platform::kBundleJsonLimits);
    if (!tree.has_value()) return 0;
    engine.Instantiate(*tree);
    for (int i = 0; i < 4; ++i) engine.Step(1.0f / 60.0f);
    engine.Step(2.0f);
    rzfuzz::ClearScene();
    return 0;
}
