#pragma once
// The state of files in the persistent data folder, taken off the main thread: each file's SHA-1 and
// the installed-file record, read together on the thread pool. The frame loop waits on IsDone().
//
// A file that the record vouches for (its stamp unchanged since it was recorded, see
// InstalledFiles::Entry::Vouches) takes its recorded digest without being read; every other file is
// hashed. A file hashed to exactly its recorded digest, but recorded without a fitting stamp, gets its
// stamp added to the record, so the next start need not read it again. Only the entries of `names` are
// read from the record, so the job's memory follows the names, not the size of the record.
#include <array>
#include <atomic>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "shell/update/NameList.h"

namespace Redizad {

// A SHA-1 as 40 hexadecimal digits, or none: a digest per file of a large list, without a heap block
// each. Compares with its text; a text of another length is never a digest and is kept as none.
class HexDigest {
public:
    static constexpr std::size_t kDigits = 40;
    HexDigest() = default;
    explicit HexDigest(std::string_view text) {
        if (text.size() != kDigits) return;
        text.copy(digits.data(), kDigits);
        set = true;
    }
    bool empty() const { return !set; }
    std::string_view View() const { return set ? std::string_view(digits.data(), kDigits) : std::string_view(); }
    std::string ToString() const { return std::string(View()); }
    friend bool operator==(const HexDigest& a, std::string_view b) { return a.View() == b; }
    friend bool operator==(const HexDigest& a, const HexDigest& b) { return a.View() == b.View(); }
    friend std::ostream& operator<<(std::ostream& out, const HexDigest& d) { return out << d.View(); }

private:
    std::array<char, kDigits> digits{};
    bool set = false;
};

struct LocalDigests {
    std::filesystem::path folder;
    NameList names;                    // file names in the folder; "" is skipped
    std::vector<HexDigest> digests;    // per name: 40 upper-case hex digits, none for a missing or unreadable file
    std::vector<HexDigest> recorded;   // per name: its digest in the installed-file record, none for none
    bool trustRecord = true;           // false: every file is hashed (benchmarks)
    std::atomic<int> hashedCount{0};   // files actually read and hashed
    std::atomic<bool> done{false};

    bool IsDone() const { return done.load(std::memory_order_acquire); }
    // True when name i lies in the folder exactly as its record says. A file without a record entry,
    // or whose bytes differ from it, was not (or not completely) installed and must be installed again.
    bool Intact(std::size_t i) const;

    // Queues the work on the engine's thread pool.
    static std::shared_ptr<LocalDigests> Start(std::filesystem::path folder, NameList names, bool trustRecord = true);
    static std::shared_ptr<LocalDigests> Start(std::filesystem::path folder, const std::vector<std::string>& names,
                                               bool trustRecord = true);
};

}  // namespace Redizad
