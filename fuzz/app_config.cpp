// The configuration record "cfg": loaded from the package the way boot loads it, then an entry selected
// and read through the getters.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "platform/engine/Engine.h"
#include "shell/boot/AppConfig.h"
#include "shell/boot/LocalAppConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& engine = rzfuzz::SharedEngine();
    if (!rzfuzz::WriteFile(engine.PackagePath() / "records" / "cfg.json", rzfuzz::Text(data, size))) return 0;
    AppConfig::ResetForTests();
    Redizad::LocalAppConfig::ResetForTests();
    if (!AppConfig::InitClear() || !AppConfig::inst) return 0;
    const AppConfig& config = *AppConfig::inst;
    // The identifier key of the package selects; failing that, the first enabled entry's.
    if (config.selectedGS() < 0) {
        const auto ids = config.GSIdentifiers();
        if (!ids.empty()) {
            Redizad::LocalAppConfig::FixedAppconfigBundleId = ids.front();
            AppConfig::InitClear();
        }
    }
    const AppConfig& selected = *AppConfig::inst;
    (void)selected.SelectedEntry().ToString();
    (void)selected.target_GSURL();
    (void)selected.ExtractFileVersion();
    (void)selected.ToString();
    (void)selected.toStringEx();
    return 0;
}
