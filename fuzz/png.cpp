// Images: PNG bytes decoded the way bundle images are.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/engine/ResourceBundle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Input that fails to decode becomes a null texture and ends the run normally.
    const auto texture = platform::DecodePng(std::vector<std::uint8_t>(data, data + size), "fuzz").value_or(nullptr);
    // Widening the width first keeps the product in std::size_t; 2 by 3 pixels must give 24 bytes.
    if (texture && texture->rgba.size() != static_cast<std::size_t>(texture->width) * texture->height * 4) std::abort();
    return 0;
}
