// The update screen's language table (id TAB text ...), read for the first language column as the
// screen reads it, and for a column past the end.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "shell/update/VersionUpdater.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rzfuzz::QuietLog();
    using Table = Redizad::VersionUpdater::LanTexts;
    (void)Table::Parse(rzfuzz::Text(data, size), 1);
    (void)Table::Parse(rzfuzz::Text(data, size), 7);
    return 0;
}
