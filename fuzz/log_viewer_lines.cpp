// The log viewer's handling of a log text (server answers and module texts are logged as they came):
// the ring's split and cut, and the row's markup, for any bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "shell/diagnostics/LogRing.h"
#include "shell/diagnostics/LogViewer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rzfuzz::QuietLog();
    Redizad::LogRing ring(8);
    ring.Add(platform::LogLevel::Warning, rzfuzz::Text(data, size));
    for (const auto& line : ring.Tail(0, 8)) {
        if (line.text.size() > Redizad::LogRing::kMaxLineBytes) __builtin_trap();
        const auto row = Redizad::LogViewer::RowFor(line);
        if (row.text.size() > line.text.size()) __builtin_trap();
    }
    return 0;
}
