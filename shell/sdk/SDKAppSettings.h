#pragma once
// The build settings the outside services read: from the selected game-server entry of the
// configuration record, from "config.txt" and from the package's build settings. The boot component installs the source once the
// configuration is loaded; until then every setting is empty, so each service logs and stays off.
#include <functional>
#include <string>

namespace Redizad {

struct SDKAppSettings {
    // Configuration record (selected entry).
    std::string AF_DEV_KEY;
    bool AF_CONVERSION_DATA = false;
    std::string ONESIGNAL_APP_ID;
    std::string FACEBOOK_APP_ID;
    std::string FACEBOOK_CLIENT_TOKEN;
    std::string BUGLY_APP_ID;
    bool IS_TEST_APP = false;
    std::string target_TA_EVENT_PREFIX;
    std::string target_APPTYPE;
    // "config.txt".
    int ONESIGNAL_LOG_LEVEL = 0;
    int ONESIGNAL_ALERT_LEVEL = 0;
    bool BUGLY_DEBUGMODE = false;
    // The build's ad defaults, used where the server delivers no SDK key or ad unit.
    std::string maxAdDefaultSdkKey;
    std::string maxAdDefaultRewardedUnitId;
    std::string maxAdDefaultInterstitialUnitId;

    // Where the settings come from; read afresh at each use, so a server switch is seen.
    static inline std::function<SDKAppSettings()> source;
    static SDKAppSettings Current() { return source ? source() : SDKAppSettings{}; }
};

}  // namespace Redizad
