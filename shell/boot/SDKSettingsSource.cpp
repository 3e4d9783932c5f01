/*
 * Installs a function that assembles a fresh settings object on each call. It combines the
 * selected game-server entry, the config.txt overrides and the build settings. Nothing is captured
 * at installation, so later changes to those sources show up in the next read.
 */
#include "shell/boot/SDKSettingsSource.h"

#include "shell/boot/AppConfig.h"
#include "shell/boot/BuildSettings.h"
#include "shell/boot/LocalAppConfig.h"
#include "shell/sdk/SDKAppSettings.h"

namespace Redizad {

void InstallSDKAppSettingsSource() {
    SDKAppSettings::source = [] {
        SDKAppSettings s;
        // The local shared pointer keeps this entry alive while its fields are copied, even if the
        // selection is replaced. With no entry selected, these fields keep the defaults of
        // SDKAppSettings, while the log levels and ad ids below are still filled in.
        if (const std::shared_ptr<AppConfig> config = AppConfig::inst) {
            s.AF_DEV_KEY = config->AF_DEV_KEY();
            s.AF_CONVERSION_DATA = config->AF_CONVERSION_DATA();
            s.ONESIGNAL_APP_ID = config->ONESIGNAL_APP_ID();
            s.FACEBOOK_APP_ID = config->FACEBOOK_APP_ID();
            s.FACEBOOK_CLIENT_TOKEN = config->FACEBOOK_CLIENT_TOKEN();
            s.BUGLY_APP_ID = config->BUGLY_APP_ID();
            s.IS_TEST_APP = config->IS_TEST_APP();
            s.target_TA_EVENT_PREFIX = config->target_TA_EVENT_PREFIX();
            s.target_APPTYPE = config->target_APPTYPE();
        }
        s.ONESIGNAL_LOG_LEVEL = LocalAppConfig::ONESIGNAL_LOG_LEVEL;
        s.ONESIGNAL_ALERT_LEVEL = LocalAppConfig::ONESIGNAL_ALERT_LEVEL;
        s.BUGLY_DEBUGMODE = LocalAppConfig::BUGLY_DEBUGMODE;
        const BuildSettings& build = BuildSettings::Get();
        s.maxAdDefaultSdkKey = build.maxAdSdkKey;
        s.maxAdDefaultRewardedUnitId = build.maxAdRewardedUnitId;
        s.maxAdDefaultInterstitialUnitId = build.maxAdInterstitialUnitId;
        return s;
    };
}

}  // namespace Redizad
