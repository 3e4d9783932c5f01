#pragma once
// Process-wide overrides from the package's "config.txt": game-server URL, entry selection, local hot
// update, extraction version, screen fitting and service log levels. Written only by Init() (once per
// start, before "cfg" is loaded). A missing file keeps every default; a value that does not parse for
// its key is logged as a warning naming the line and the key, and that line alone is skipped.
#include <string>
#include <string_view>

#include "platform/engine/FrameTask.h"

namespace Redizad {

class LocalAppConfig final {
public:
    // Process-wide values with their initial values, named once; tests reset them with `state = State{}`.
    struct State {
        bool UseLocalHotfix = false;
        std::string UseLocalHotfixUrl;       // empty = not set
        std::string FixedUrl;                // empty = not set
        std::string FixedAppconfigBundleId;  // empty = not set
        int ExtractFileVersion = 0;
        bool BUGLY_DEBUGMODE = false;
        int ONESIGNAL_LOG_LEVEL = 4;
        int ONESIGNAL_ALERT_LEVEL = 0;
        float MinScreenRatio = 1.77f;
        float TargetScreenRatio = 1.778f;
    };
    static State state;
    static inline bool& UseLocalHotfix = state.UseLocalHotfix;
    static inline std::string& UseLocalHotfixUrl = state.UseLocalHotfixUrl;
    static inline std::string& FixedUrl = state.FixedUrl;
    static inline std::string& FixedAppconfigBundleId = state.FixedAppconfigBundleId;
    static inline int& ExtractFileVersion = state.ExtractFileVersion;
    static inline bool& BUGLY_DEBUGMODE = state.BUGLY_DEBUGMODE;
    static inline int& ONESIGNAL_LOG_LEVEL = state.ONESIGNAL_LOG_LEVEL;
    static inline int& ONESIGNAL_ALERT_LEVEL = state.ONESIGNAL_ALERT_LEVEL;
    static inline float& MinScreenRatio = state.MinScreenRatio;
    static inline float& TargetScreenRatio = state.TargetScreenRatio;

    // Frame-loop task: reads "config.txt", applies it and stores the "identifier" value (empty when
    // absent or unreadable) under "_CSIdentifierKey_".
    static platform::FrameTask Init();

    // Applies the lines of a "config.txt" text; returns the value of its last "identifier" line.
    static std::string ApplyText(std::string_view text);

    // FixedUrl when set, otherwise the selected entry's server URL.
    static std::string GameSververUrl();

    // The address by which a streaming-assets file is read through a web request.
    static std::string GetFileStreamingAssetsPath(std::string_view filename);

    static void ResetForTests();
};

inline LocalAppConfig::State LocalAppConfig::state;

}  // namespace Redizad
