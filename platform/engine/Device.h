#pragma once
// What the device reports: screen, safe area, model, OS, region, network. On a phone these come from
// the system; on the desktop and in tests from a device profile (JSON, see docs/package-layout.md).
#include <optional>
#include <string>

#include "platform/engine/Math.h"

namespace platform {

enum class NetworkReachability { NotReachable, ReachableViaCarrier, ReachableViaLocalArea };

struct RegionInfo {
    std::string name = "US";
    std::string nativeName = "United States";
    std::string displayName = "United States";
    std::string englishName = "United States";
};

struct DeviceProfile {
    std::string model = "Desktop";
    std::string operatingSystem = "Android OS 13 / API-33";
    std::string deviceUniqueIdentifier = "desktop-device-0001";
    std::string systemLanguage = "English";
    int screenWidth = 1080;
    int screenHeight = 1920;
    float dpi = 420;
    Rect safeArea{0, 0, 1080, 1920};
    bool safeAreaGiven = false;
    RegionInfo region;
    NetworkReachability network = NetworkReachability::ReachableViaLocalArea;

    // Reads a profile; missing keys keep their defaults. nullopt (reason in *error) for bad JSON.
    static std::optional<DeviceProfile> FromJsonText(const std::string& text, std::string* error = nullptr);
};

// The main camera: only its normalised viewport matters to the shell (letterboxing).
struct Camera {
    Rect viewport{0, 0, 1, 1};
};

struct ScreenState {
    int width = 1080;
    int height = 1920;
    float dpi = 420;
    Rect safeArea{0, 0, 1080, 1920};
    int sleepTimeout = -2;  // -2 system setting, -1 never sleep
    int targetFrameRate = -1;
};

inline constexpr int kSleepTimeoutNeverSleep = -1;

}  // namespace platform
