#pragma once
// The line rules of the shell's small text formats ("config.txt", configuration texts, resource
// lists): lines end at CR or LF, empty lines are dropped; a line splits at every separator with the
// empty pieces dropped. Nothing is trimmed.
#include <string_view>
#include <vector>

namespace Redizad {

inline std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
            if (i > start) lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

inline std::vector<std::string_view> SplitDroppingEmpty(std::string_view line, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == separator) {
            if (i > start) pieces.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    return pieces;
}

}  // namespace Redizad
