// The resource list "ablist.txt" from the hot-update server: lines into entries as the download plan
// reads them, with the names every entry gives for the persistent data folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "platform/engine/Engine.h"
#include "shell/boot/SafeFileName.h"
#include "shell/update/HotfixFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rzfuzz::SharedEngine();
    for (const std::string_view piece : Redizad::SplitListLines(rzfuzz::Text(data, size))) {
        std::string line(piece);
        for (std::size_t pos; (pos = line.find("\r\n")) != std::string::npos;) line.erase(pos, 2);
        const auto file = Redizad::HotfixFile::FromLine(line);
        (void)file.ToPackageName();
        (void)file.ToPackageFullFileName();
        if (!file.HasSafeFileName()) continue;
        // A name the plan accepts must stay a plain file of the persistent data folder.
        if (!Redizad::IsSafeFileName(file.ToFileName())) std::abort();
        (void)file.ToLocalFullFileName();
    }
    return 0;
}
