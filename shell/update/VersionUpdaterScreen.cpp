// The update screen's members as plain state: status line and spinner, progress box, language table.
#include <cmath>

#include "platform/engine/Log.h"
#include "shell/boot/Starter.h"
#include "shell/boot/TextLines.h"
#include "shell/update/VersionUpdater.h"

namespace Redizad {

std::string VersionUpdater::GetLanString(int id) const {
    if (const auto it = appLanTexts.find(id); it != appLanTexts.end()) return it->second;
    return platform::Log::Format("id={0} text=null", id);
}

void VersionUpdater::LoadLantext() {
    appLanTexts.clear();
    for (const auto line : SplitLines(appLanTextAsset)) {
        if (line[0] == '#' || line[0] == '$' || line[0] == '@') continue;
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        std::vector<std::string_view> fields;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= line.size(); ++i) {
            if (i == line.size() || line[i] == '\t') {
                fields.push_back(line.substr(start, i - start));
                start = i + 1;
            }
        }
        const std::size_t column = static_cast<std::size_t>(Starter::selectedLanId) + 1;
        if (fields.size() <= column) continue;
        try {
            appLanTexts[std::stoi(std::string(fields[0]))] = std::string(fields[column]);
        } catch (const std::exception&) {
            platform::Log::Warning("VersionUpdater: language line without an id: " + std::string(line));
        }
    }
}

void VersionUpdater::SetDescText(const std::string&, bool) {
    descText.clear();
    spinnerShown = false;
}

void VersionUpdater::SetDescTextNew(const std::string& text, bool showimg) {
    descText = text;
    spinnerShown = showimg;
}

void VersionUpdater::SetDescTextNew(int _tid, bool showimg) { SetDescTextNew(GetLanString(_tid), showimg); }

void VersionUpdater::ShowProgressBox(bool show) {
    progressBoxShown = show;
    progressValue = 0;
    progressText = "0%";
}

void VersionUpdater::UpdateProgressBox(float per) {
    progressValue = std::clamp(per, 0.0f, 1.0f);
    // Halves go to the even neighbour, as the number formatting of the screen does.
    progressText = std::to_string(static_cast<int>(std::nearbyint(progressValue * 100.0))) + "%";
}

void VersionUpdater::UpdateProgressBoxMuch() {
    const float x = std::min(currSizeMb / allSizeMb, 1.0f) * UpdatePer + CopyPer;
    progressValue = x;
    progressText = std::to_string(static_cast<int>(x * 100)) + "%";
}

}  // namespace Redizad
