/*
 * Reads a device profile from JSON text and refuses it as a whole at the first value that does not
 * fit. FromJsonText parses the text and hands a default-filled profile to Read, which goes through
 * the known keys in a fixed order; helpers check each value before storing it. The screen has to
 * be read before the safe area, which is measured against it. A failure leaves a half-filled
 * profile, but that is a local of FromJsonText and is not returned. Unknown keys are ignored.
 */
#include "platform/engine/Device.h"

#include <cmath>
#include <string_view>

#include "platform/core/Utf8.h"
#include "platform/json/Json.h"

namespace platform {
namespace {

// A value as the error shows it: its JSON text, cut short.
std::string Shown(const Json& v) { return std::string(Utf8PrefixBytes(ToJsonText(v), 64)); }

// A text member; an absent key keeps the default.
Status<> ReadText(const Json& object, const char* key, std::string& out) {
    if (!object.contains(key)) return {};
    const Json& v = object[key];
    if (!v.is_string()) return Error{std::string("device profile: \"") + key + "\" must be a text"};
    out = v.get<std::string>();
    return {};
}

// A whole number from 1 to kMaxScreenSide; converting anything else to int would be undefined.
Status<> ReadSide(const Json& screen, const char* key, int& out) {
    if (!screen.contains(key)) return {};
    const Json& v = screen[key];
    // NAN stands in for a value that is not a number. Comparisons with it are false, so the
    // negated test below refuses it together with the numbers out of range. 1080.0 passes as 1080,
    // 1080.5 does not.
    const double d = v.is_number() ? v.get<double>() : NAN;
    if (!(d >= 1 && d <= DeviceProfile::kMaxScreenSide) || std::trunc(d) != d) {
        return Error{std::string("device profile: screen ") + key + " " + Shown(v) + " is not a whole number from 1 to " +
                     std::to_string(DeviceProfile::kMaxScreenSide)};
    }
    out = static_cast<int>(d);
    return {};
}

// `p` must already hold its final screen size. On a screen of 1080 x 1920, [0, 100, 1080, 1820]
// fits exactly because 100 + 1820 is 1920; a height of 1821 is refused. Zero width or height is
// accepted.
Status<> ReadSafeArea(const Json& a, DeviceProfile& p) {
    if (!a.is_array() || a.size() != 4) return Error{"device profile: \"safeArea\" must be [x, y, width, height]"};
    float n[4];
    bool numbers = true;
    for (std::size_t i = 0; i < 4; ++i) {
        const double d = a[i].is_number() ? a[i].get<double>() : NAN;
        // Also false for NaN: every number must be finite and not negative.
        numbers = numbers && d >= 0 && d <= DeviceProfile::kMaxScreenSide;
        // Once one element has failed, `numbers` stays false and the rest become 0, so no
        // unchecked value is converted.
        n[i] = numbers ? static_cast<float>(d) : 0.0f;
    }
    // Checked as the floats the engine keeps, so the sums cannot round past the edge afterwards.
    if (!numbers || n[0] + n[2] > static_cast<float>(p.screenWidth) || n[1] + n[3] > static_cast<float>(p.screenHeight)) {
        return Error{"device profile: the safe area " + Shown(a) + " does not lie inside the screen of " +
                     std::to_string(p.screenWidth) + " x " + std::to_string(p.screenHeight)};
    }
    p.safeArea = {n[0], n[1], n[2], n[3]};
    // Tells the engine's constructor to take this area instead of the whole screen.
    p.safeAreaGiven = true;
    return {};
}

Status<> Read(const Json& json, DeviceProfile& p) {
    // Pairs each key with the field it fills; the pointers lead straight into `p`.
    for (const auto& [key, out] : {std::pair<const char*, std::string*>{"model", &p.model},
                                   {"os", &p.operatingSystem},
                                   {"deviceUniqueIdentifier", &p.deviceUniqueIdentifier},
                                   {"language", &p.systemLanguage}}) {
        if (auto s = ReadText(json, key, *out); !s) return s;
    }
    if (json.contains("dpi")) {
        const Json& v = json["dpi"];
        const double d = v.is_number() ? v.get<double>() : NAN;
        // From 1 on: a tiny positive dpi would become 0 as a float.
        if (!(d >= 1 && d <= DeviceProfile::kMaxDpi)) {
            return Error{"device profile: dpi " + Shown(v) + " is not a number from 1 to " +
                         std::to_string(static_cast<int>(DeviceProfile::kMaxDpi))};
        }
        p.dpi = static_cast<float>(d);
    }
    if (json.contains("screen")) {
        const Json& s = json["screen"];
        if (!s.is_object()) return Error{"device profile: \"screen\" must be an object"};
        if (auto r = ReadSide(s, "width", p.screenWidth); !r) return r;
        if (auto r = ReadSide(s, "height", p.screenHeight); !r) return r;
        // The limit on the sides alone is not enough: 8192 x 2048 is 16777216 pixels and just
        // passes, 8192 x 2049 is refused. When one side is missing, its default counts in the
        // product.
        if (static_cast<long long>(p.screenWidth) * p.screenHeight > DeviceProfile::kMaxScreenPixels) {
            return Error{"device profile: a screen of " + std::to_string(p.screenWidth) + " x " +
                         std::to_string(p.screenHeight) + " pixels exceeds the limit of " +
                         std::to_string(DeviceProfile::kMaxScreenPixels) + " pixels"};
        }
    }
    // Follows the screen just read; otherwise the default area of 1080 x 1920 would remain on a
    // screen of another size.
    p.safeArea = {0, 0, static_cast<float>(p.screenWidth), static_cast<float>(p.screenHeight)};
    if (json.contains("safeArea")) {
        if (auto s = ReadSafeArea(json["safeArea"], p); !s) return s;
    }
    if (json.contains("region")) {
        const Json& r = json["region"];
        if (!r.is_object()) return Error{"device profile: \"region\" must be an object"};
        for (const auto& [key, out] : {std::pair<const char*, std::string*>{"name", &p.region.name},
                                       {"nativeName", &p.region.nativeName},
                                       {"displayName", &p.region.displayName},
                                       {"englishName", &p.region.englishName}}) {
            if (auto s = ReadText(r, key, *out); !s) return s;
        }
    }
    if (json.contains("networkReachable")) {
        const Json& v = json["networkReachable"];
        if (!v.is_boolean()) return Error{"device profile: \"networkReachable\" must be true or false"};
        // A profile can choose between these two states; ReachableViaCarrier cannot be asked for
        // here.
        p.network = v.get<bool>() ? NetworkReachability::ReachableViaLocalArea : NetworkReachability::NotReachable;
    }
    return {};
}

}  // namespace

Result<DeviceProfile> DeviceProfile::FromJsonText(const std::string& text) {
    auto json = TryParseJson(text);
    if (!json) return json.error();
    if (!json->is_object()) return Error{"device profile must be a JSON object"};
    DeviceProfile p;
    if (auto read = Read(*json, p); !read) return read.error();
    return p;
}

}  // namespace platform
