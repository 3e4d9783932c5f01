// Whatever lies in "launch.json" (a torn disk, another program's file): the reader refuses it or reads a
// record that writes back to the same text and reads back to the same record.
#include <cstdlib>
#include <string_view>

#include "shell/update/LaunchHealth.h"

using Redizad::LaunchHealth;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto record = LaunchHealth::Parse(input);
    if (!record) return 0;
    const std::string text = LaunchHealth::Format(*record);
    const auto again = LaunchHealth::Parse(text);
    if (!again || LaunchHealth::Format(*again) != text) std::abort();
    if (record->marker && (record->marker->starts < 1 || record->marker->starts > 1000)) std::abort();
    if (record->setAside.size() > LaunchHealth::kMaxSetAside) std::abort();
    for (const auto& s : record->setAside) {
        if (!record->IsSetAside(s.release)) std::abort();
    }
    return 0;
}
