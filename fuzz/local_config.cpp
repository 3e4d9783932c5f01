// "config.txt": the package's local overrides, applied line by line as boot applies them.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "shell/boot/LocalAppConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rzfuzz::QuietLog();
    Redizad::LocalAppConfig::ResetForTests();
    (void)Redizad::LocalAppConfig::ApplyText(rzfuzz::Text(data, size));
    (void)Redizad::LocalAppConfig::GameSververUrl();
    return 0;
}
