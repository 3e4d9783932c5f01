#pragma once
// The state of files in the persistent data folder, taken off the main thread: each file's SHA-1 and
// the installed-file record, read together on the thread pool. The frame loop waits on IsDone().
//
// A file that the record vouches for (its stamp unchanged since it was recorded, see
// InstalledFiles::Entry::Vouches) takes its recorded digest without being read; every other file is
// hashed. A file hashed to exactly its recorded digest, but recorded without a fitting stamp, gets its
// stamp added to the record, so the next start need not read it again. Only the entries of `names` are
// read from the record, so the job's memory follows the names, not the size of the record.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Redizad {

struct LocalDigests {
    std::filesystem::path folder;
    std::vector<std::string> names;    // file names in the folder; "" is skipped
    std::vector<std::string> digests;  // per name: 40 upper-case hex digits, "" for a missing or unreadable file
    std::vector<std::string> recorded;  // per name: its digest in the installed-file record, "" for none
    bool trustRecord = true;           // false: every file is hashed (benchmarks)
    std::atomic<int> hashedCount{0};   // files actually read and hashed
    std::atomic<bool> done{false};

    bool IsDone() const { return done.load(std::memory_order_acquire); }
    // True when name i lies in the folder exactly as its record says. A file without a record entry,
    // or whose bytes differ from it, was not (or not completely) installed and must be installed again.
    bool Intact(std::size_t i) const;

    // Queues the work on the engine's thread pool.
    static std::shared_ptr<LocalDigests> Start(std::filesystem::path folder, std::vector<std::string> names,
                                               bool trustRecord = true);
};

}  // namespace Redizad
