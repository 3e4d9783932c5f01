// The early upgrade-check answer, read by boot while the start-up bundles unpack: its service settings
// and server time are taken in and the (masked) answer logged.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "shell/boot/Starter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rzfuzz::SharedEngine();
    rzfuzz::ResetServiceState();
    Redizad::Starter::ReadPreGetUpgradeAnswer(std::string(rzfuzz::Text(data, size)));
    rzfuzz::ClearScene();
    return 0;
}
