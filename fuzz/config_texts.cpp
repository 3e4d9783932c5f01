// The configuration texts of Redizad.ConfigReader: the copy the module saved in the persistent data
// folder (the input) read over the package's text, then the getters, a change, a save and a read back,
// which must give the same pairs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "fuzz/FuzzSupport.h"
#include "platform/engine/Engine.h"
#include "shell/boot/ConfigReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rzfuzz::QuietLog();
    platform::Engine& engine = rzfuzz::SharedEngine();
    static const bool packageText =
        rzfuzz::WriteFile(engine.PackagePath() / "texts" / "configs" / "fuzz.txt", "a=1\nb=package\nn=-7\n");
    (void)packageText;
    if (!rzfuzz::WriteFile(engine.PersistentDataPath() / "configs" / "fuzz.txt", rzfuzz::Text(data, size))) return 0;
    auto reader = Redizad::ConfigReader::Read("fuzz");
    for (const auto& [key, value] : reader->Values()) {
        (void)reader->GetString(key);
        try {
            (void)reader->GetInt32(key);
            (void)reader->GetUInt32(key);
        } catch (const std::invalid_argument&) {}
    }
    (void)reader->SetValue("b", "changed");
    if (!reader->Save()) return 0;
    auto again = Redizad::ConfigReader::Read("fuzz");
    if (again->Values() != reader->Values()) std::abort();
    return 0;
}
