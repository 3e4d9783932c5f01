#pragma once
// One entry of the resource list "ablist.txt": name|digest|size in MB|extension. A line with a field
// count other than four (empty fields dropped) yields an empty entry.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/update/NameList.h"

namespace Redizad {

struct HotfixFile {
    static constexpr int VersionList_Line_Length = 4;
    // The largest size a line may list; a larger, negative or non-finite size refuses the line.
    static constexpr float kMaxSizeMb = 4096;
    // A download may pass its listed size by this share of it plus this many bytes (sizes are rounded
    // by whoever writes the list) before it is cut and failed.
    static constexpr double kSizeMarginShare = 0.01;
    static constexpr std::uint64_t kSizeMarginBytes = 64 * 1024;

    std::string name;
    std::string value;  // SHA-1 of the content, 40 upper-case hex digits
    float sizeMb = 0;
    std::string ext;

    static HotfixFile FromLine(std::string_view line);

    // name + "." + ext; name + "_" + value + ".apk" for app packages.
    std::string ToFileName() const;
    std::string ToLocalFullFileName() const;
    // SHA-1 of the local copy, upper-case hex. NOTE: throws for a missing or unreadable file.
    std::string hashCode() const;
    int intVersion() const;
    std::string ToPackageName() const;
    std::string ToPackageFullFileName() const;

    // True when ToFileName() is a plain file name that may be written in the persistent data folder.
    bool HasSafeFileName() const;
    // True for a finite size from 0 to kMaxSizeMb.
    bool HasValidSize() const;
    // The most bytes a download of this entry may bring: the listed size plus the margin.
    std::uint64_t MaxDownloadBytes() const;
};

// Every entry of a resource list, kept as its lines in one buffer (four strings an entry would cost
// several times the list's size); each entry is made again from its line when it is read.
class HotfixFileList {
public:
    HotfixFileList() = default;
    // The entries of these lines, one a line.
    explicit HotfixFileList(NameList lines) : lines(std::move(lines)) {}
    void push_back(std::string_view line) { lines.push_back(line); }
    void reserve(std::size_t entries, std::size_t bytes) { lines.reserve(entries, bytes); }
    HotfixFile operator[](std::size_t i) const { return HotfixFile::FromLine(lines[i]); }
    std::size_t size() const { return lines.size(); }
    bool empty() const { return lines.empty(); }

private:
    NameList lines;
};

// The lines of a list text: split at CR and LF, empty pieces dropped.
NameList SplitListLines(std::string_view text);

}  // namespace Redizad
