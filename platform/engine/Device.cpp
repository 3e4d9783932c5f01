/*
 * Turns the JSON text of a device profile into a DeviceProfile, starting from the defaults and
 * taking over the values present. Text that is not a JSON object, or a value of the wrong type,
 * gives an error instead of a partly filled profile.
 */
#include "platform/engine/Device.h"

#include "platform/json/Json.h"

namespace platform {

Result<DeviceProfile> DeviceProfile::FromJsonText(const std::string& text) {
    auto json = TryParseJson(text);
    if (!json) return json.error();
    if (!json->is_object()) return Error{"device profile must be a JSON object"};
    DeviceProfile p;
    try {
        // The current field is the fallback, so a missing key keeps its default, while a present
        // value of an unsuitable type throws and ends in the handler below.
        p.model = json->value("model", p.model);
        p.operatingSystem = json->value("os", p.operatingSystem);
        p.deviceUniqueIdentifier = json->value("deviceUniqueIdentifier", p.deviceUniqueIdentifier);
        p.systemLanguage = json->value("language", p.systemLanguage);
        p.dpi = json->value("dpi", p.dpi);
        if (json->contains("screen")) {
            const auto& s = (*json)["screen"];
            p.screenWidth = s.value("width", p.screenWidth);
            p.screenHeight = s.value("height", p.screenHeight);
        }
        // Must follow the screen size and precede the safeArea key: a 720 by 1280 screen without
        // that key gets {0, 0, 720, 1280}.
        p.safeArea = {0, 0, static_cast<float>(p.screenWidth), static_cast<float>(p.screenHeight)};
        // Anything but a four-element array is passed over without an error.
        if (json->contains("safeArea") && (*json)["safeArea"].is_array() && (*json)["safeArea"].size() == 4) {
            const auto& a = (*json)["safeArea"];
            p.safeArea = {a[0].get<float>(), a[1].get<float>(), a[2].get<float>(), a[3].get<float>()};
            // Engine's constructor reads this flag to choose between the given area and the full
            // screen.
            p.safeAreaGiven = true;
        }
        if (json->contains("region")) {
            const auto& r = (*json)["region"];
            p.region.name = r.value("name", p.region.name);
            p.region.nativeName = r.value("nativeName", p.region.nativeName);
            p.region.displayName = r.value("displayName", p.region.displayName);
            p.region.englishName = r.value("englishName", p.region.englishName);
        }
        if (json->contains("networkReachable")) {
            p.network = (*json)["networkReachable"].get<bool>() ? NetworkReachability::ReachableViaLocalArea
                                                                : NetworkReachability::NotReachable;
        }
    } catch (const std::exception& e) {
        return Error{std::string("device profile has a value of the wrong type: ") + e.what()};
    }
    return p;
}

}  // namespace platform
