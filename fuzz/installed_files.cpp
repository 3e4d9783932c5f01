// The installed-file record in the persistent data folder, read whole and per file as the pipeline and
// the module host read it before they trust "hotfix.dll", then updated and read back. An input that
// starts as an SQLite database does ("SQLite format 3") is the database file "installed.sqlite" itself,
// damaged or hostile; any other input is the text of an older shell's "installed.json", carried over
// into a new record. Either way every read ends, and a file recorded afterwards is found.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "shell/update/InstalledFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Redizad::InstalledFiles;
    rzfuzz::QuietLog();
    InstalledFiles::CloseAll();  // each input is opened as a new process would
    const auto folder = rzfuzz::FreshFolder("installed");
    const std::string_view bytes = rzfuzz::Text(data, size);
    const bool database = bytes.starts_with(std::string_view("SQLite format 3\0", 16));
    rzfuzz::WriteFile(folder / (database ? InstalledFiles::kFileName : InstalledFiles::kLegacyFileName), bytes);
    (void)InstalledFiles::ReadEntries(folder, {"hotfix.dll", "ui.ab", ""});
    (void)InstalledFiles::Read(folder);
    (void)InstalledFiles::DigestOf(folder, "hotfix.dll");
    const char* digest = "0123456789ABCDEF0123456789ABCDEF01234567";
    if (!InstalledFiles::Record(folder, "hotfix.dll", digest) ||
        InstalledFiles::DigestOf(folder, "hotfix.dll") != digest) {
        std::abort();
    }
    InstalledFiles::CloseAll();
    if (InstalledFiles::DigestOf(folder, "hotfix.dll") != digest) std::abort();
    return 0;
}
