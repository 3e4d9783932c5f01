#include "shell/update/HotfixFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/engine/Engine.h"
#include "shell/boot/CultureConverter.h"
#include "shell/boot/SafeFileName.h"
#include "shell/boot/TextLines.h"
#include "shell/boot/Utils.h"

namespace Redizad {

HotfixFile HotfixFile::FromLine(std::string_view line) {
    const auto fields = SplitDroppingEmpty(line, '|');
    HotfixFile file;
    // Empty fields are already dropped, so "a||1|zip" counts as three and returns the default
    // entry, whose empty name fails HasSafeFileName.
    if (static_cast<int>(fields.size()) != VersionList_Line_Length) return file;
    file.name = std::string(fields[0]);
    file.value = std::string(fields[1]);
    // A size that is not a number is kept as NaN, so the plan refuses the line (HasValidSize).
    file.sizeMb = CultureConverter::TryToSingle(fields[2]).value_or(std::numeric_limits<float>::quiet_NaN());
    file.ext = std::string(fields[3]);
    return file;
}

std::string HotfixFile::ToFileName() const {
    if (ext == "apk" || ext == "APK") return name + "_" + value + "." + ext;
    return name + "." + ext;
}

std::string HotfixFile::ToLocalFullFileName() const {
    return platform::Engine::Get().PersistentDataPath().string() + "/" + ToFileName();
}

std::string HotfixFile::hashCode() const { return Utils::GetFileHashString(ToLocalFullFileName()); }

int HotfixFile::intVersion() const {
    // Without a dot, find returns npos and the whole value is taken. "12.5.1" gives 12; text that
    // does not start with a number leaves the 0 set below.
    const std::string_view head = std::string_view(value).substr(0, value.find('.'));
    int v = 0;
    std::from_chars(head.data(), head.data() + head.size(), v);
    return v;
}

std::string HotfixFile::ToPackageName() const { return name + "_" + std::to_string(intVersion()) + "." + ext; }

std::string HotfixFile::ToPackageFullFileName() const {
    return platform::Engine::Get().PersistentDataPath().string() + "/" + name + "_" + std::to_string(intVersion()) +
           ".apk";
}

bool HotfixFile::HasSafeFileName() const { return !name.empty() && !ext.empty() && IsSafeFileName(ToFileName()); }

bool HotfixFile::HasValidSize() const { return std::isfinite(sizeMb) && sizeMb >= 0 && sizeMb <= kMaxSizeMb; }

std::uint64_t HotfixFile::MaxDownloadBytes() const {
    // An entry of 100 MB allows 104857600 bytes plus 1%, 105906176, plus 65536, in all 105971712.
    // An invalid size counts as 0, which leaves only the fixed margin and keeps NaN out of the
    // integer cast.
    const double listed = HasValidSize() ? static_cast<double>(sizeMb) * 1024 * 1024 : 0;
    return static_cast<std::uint64_t>(std::ceil(listed * (1 + kSizeMarginShare))) + kSizeMarginBytes;
}

NameList SplitListLines(std::string_view text) {
    NameList out;
    out.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1, text.size());
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
            if (i > start) out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

}  // namespace Redizad
