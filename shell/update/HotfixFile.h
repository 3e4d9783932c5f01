#pragma once
// One entry of the resource list "ablist.txt": name|digest|size in MB|extension. A line with a field
// count other than four (empty fields dropped) yields an empty entry.
#include <string>
#include <string_view>
#include <vector>

namespace Redizad {

struct HotfixFile {
    static constexpr int VersionList_Line_Length = 4;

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
};

// The lines of a list text: split at CR and LF, empty pieces dropped.
std::vector<std::string> SplitListLines(std::string_view text);

}  // namespace Redizad
