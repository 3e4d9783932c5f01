// "installed.json" in the persistent data folder: read whole and per file, as the module host reads it
// before it trusts "hotfix.dll", then updated and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "shell/update/InstalledFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rzfuzz::QuietLog();
    const auto folder = rzfuzz::FreshFolder("installed");
    rzfuzz::WriteFile(folder / Redizad::InstalledFiles::kFileName, rzfuzz::Text(data, size));
    (void)Redizad::InstalledFiles::Read(folder);
    (void)Redizad::InstalledFiles::DigestOf(folder, "hotfix.dll");
    const char* digest = "0123456789ABCDEF0123456789ABCDEF01234567";
    if (Redizad::InstalledFiles::Record(folder, "hotfix.dll", digest) &&
        Redizad::InstalledFiles::DigestOf(folder, "hotfix.dll") != digest) {
        std::abort();
    }
    return 0;
}
