/*
 * Turns the numeric quality level into a name by indexing one shared list, built on first use: 3
 * gives High, while 6 fails the bounds check.
 */
#include "platform/engine/GraphicsQuality.h"

namespace platform {

const std::vector<std::string>& GraphicsQuality::Names() {
    static const std::vector<std::string> names = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
    return names;
}

std::string GraphicsQuality::LevelName() const {
    const auto& names = Names();
    return qualityLevel >= 0 && qualityLevel < static_cast<int>(names.size()) ? names[qualityLevel] : std::string();
}

}  // namespace platform
