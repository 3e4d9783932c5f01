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
    static inline bool UseLocalHotfix = false;
    static inline std::string UseLocalHotfixUrl;       // empty = not set
    static inline std::string FixedUrl;                // empty = not set
    static inline std::string FixedAppconfigBundleId;  // empty = not set
    static inline int ExtractFileVersion = 0;
    static inline bool BUGLY_DEBUGMODE = false;
    static inline int ONESIGNAL_LOG_LEVEL = 4;
    static inline int ONESIGNAL_ALERT_LEVEL = 0;
    static inline float MinScreenRatio = 1.77f;
    static inline float TargetScreenRatio = 1.778f;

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

}  // namespace Redizad
