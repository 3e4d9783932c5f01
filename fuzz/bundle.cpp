// Resource bundles: the content after the filler parsed, every asset decoded, and every template
// instantiated into the scene (with the UI toolkit's and media component types) and run for a frame.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ResourceBundle.h"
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
    auto bundle = platform::ResourceBundle::FromBytes("fuzz", std::vector<std::uint8_t>(data, data + size)).value_or(nullptr);
    if (!bundle) return 0;
    for (const auto& name : bundle->AssetNames()) {
        auto asset = bundle->LoadAsset(name).value_or(nullptr);
        if (asset && asset->kind == platform::AssetKind::Template) engine.Instantiate(asset->tree);
    }
    engine.Step(1.0f / 60.0f);
    bundle->Release(true);
    rzfuzz::ClearScene();
    return 0;
}
