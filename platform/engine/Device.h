#pragma once
// What the device reports: screen, safe area, model, OS, region, network. On a phone these come from
// the system; on the desktop and in tests from a device profile (JSON, see docs/package-layout.md).
#include <string>

#include "platform/core/Result.h"
#include "platform/engine/Math.h"

namespace platform {

enum class NetworkReachability { NotReachable, ReachableViaCarrier, ReachableViaLocalArea };

struct RegionInfo {
    std::string name = "US";
    std::string nativeName = "United States";
    std::string displayName = "United States";
    std::string englishName = "United States";
};

// NOTE: a profile is input from outside the shell (a file named on the command line, a test host):
// every number is range-checked when it is read, and the screen must fit kMaxScreenSide a side and
// kMaxScreenPixels in all, so that a screenshot of it stays within memory.
struct DeviceProfile {
    static constexpr int kMaxScreenSide = 8192;
    static constexpr long long kMaxScreenPixels = 4096LL * 4096;  // 64 MiB of RGBA
    static constexpr float kMaxDpi = 10000;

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

    // Reads a profile; missing keys keep their defaults. Fails, naming the key, on bad JSON, a value of
    // the wrong type or a number out of range: screen sides whole numbers from 1 to kMaxScreenSide
    // within kMaxScreenPixels, dpi from 1 to kMaxDpi, a safe area of four finite numbers that lies
    // inside the screen.
    static Result<DeviceProfile> FromJsonText(const std::string& text);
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
