/*
 * Checks the link between the boot configuration and the settings that the SDK services see.
 * InstallSDKAppSettingsSource installs a process-wide source; SDKAppSettings::Current then
 * combines the selected server entry, the LocalAppConfig switches and the build settings into one
 * object. The tests install the source first and fill in the configuration around it, which shows
 * when each value is picked up.
 */
#include "shell/boot/BuildSettings.h"
#include "shell/boot/SDKSettingsSource.h"
#include "shell/sdk/SDKAppSettings.h"
#include "tests/boot/BootTestSupport.h"

namespace {

using platform::Json;

class SDKSettingsSourceTest : public boottest::BootTest {
protected:
    void TearDown() override {
        // ResetBootStatics does not cover this static, and a source left installed would still
        // answer in later tests.
        Redizad::SDKAppSettings::source = nullptr;
        boottest::BootTest::TearDown();
    }
};

TEST_F(SDKSettingsSourceTest, ServicesReadTheSelectedEntryAndTheLocalFile) {
    Redizad::InstallSDKAppSettingsSource();
    // Before the record is loaded every service sees empty settings.
    EXPECT_EQ(Redizad::SDKAppSettings::Current().AF_DEV_KEY, "");

    Json entry = boottest::Entry("com.redizad.brivo", true, "http://127.0.0.1:1");
    entry["AF_DEV_KEY"] = "af";
    entry["AF_CONVERSION_DATA"] = true;
    entry["ONESIGNAL_APP_ID"] = "os";
    entry["FACEBOOK_APP_ID"] = "fb";
    entry["FACEBOOK_CLIENT_TOKEN"] = "tok";
    entry["BUGLY_APP_ID"] = "bg";
    entry["TA_EVENT_PREFIX"] = "p_";
    entry["IS_TEST_APP"] = true;
    WriteCfg(Json{{"gameSrevers", Json::array({entry})}});
    ASSERT_TRUE(AppConfig::Init());
    Redizad::LocalAppConfig::ONESIGNAL_LOG_LEVEL = 6;
    Redizad::LocalAppConfig::BUGLY_DEBUGMODE = true;

    // The source that gave empty settings above now gives the entry's values, so it reads
    // AppConfig when asked and not when installed. The object s is a copy and does not follow
    // later changes.
    const Redizad::SDKAppSettings s = Redizad::SDKAppSettings::Current();
    EXPECT_EQ(s.AF_DEV_KEY, "af");
    EXPECT_TRUE(s.AF_CONVERSION_DATA);
    EXPECT_EQ(s.ONESIGNAL_APP_ID, "os");
    EXPECT_EQ(s.FACEBOOK_APP_ID, "fb");
    EXPECT_EQ(s.FACEBOOK_CLIENT_TOKEN, "tok");
    EXPECT_EQ(s.BUGLY_APP_ID, "bg");
    EXPECT_EQ(s.target_TA_EVENT_PREFIX, "p_");
    // Comes from the appType that Entry fills in, not from a field set above.
    EXPECT_EQ(s.target_APPTYPE, "GP");
    EXPECT_TRUE(s.IS_TEST_APP);
    // This and the next value come from LocalAppConfig and were set after AppConfig::Init, with no
    // second load needed.
    EXPECT_EQ(s.ONESIGNAL_LOG_LEVEL, 6);
    EXPECT_TRUE(s.BUGLY_DEBUGMODE);
}

TEST_F(SDKSettingsSourceTest, AdDefaultsComeFromTheBuildSettingsAndOddShapesAreNamed) {
    // A key of this length raises no message, as the check on maxAd.sdkKey below confirms.
    const std::string key(86, 'k');
    rztest::WriteFile(Package() / "build-settings.json",
                      Json{{"maxAd", {{"sdkKey", key}, {"rewardedUnitId", "00000000000000aa"},
                                      {"interstitialUnitId", "NOT-HEX"}}}}
                          .dump());
    Redizad::BuildSettings::ResetForTests();
    Redizad::InstallSDKAppSettingsSource();
    const Redizad::SDKAppSettings s = Redizad::SDKAppSettings::Current();
    EXPECT_EQ(s.maxAdDefaultSdkKey, key);
    EXPECT_EQ(s.maxAdDefaultRewardedUnitId, "00000000000000aa");
    // The odd id is passed on unchanged; the shape check only logs.
    EXPECT_EQ(s.maxAdDefaultInterstitialUnitId, "NOT-HEX");
    // The rewarded id has 16 lower-case hexadecimal digits, so just one of the two ids is
    // reported.
    EXPECT_EQ(capture->Count("BuildSettings: a maxAd unit id is not 16 lower-case hexadecimal digits"), 1);
    EXPECT_FALSE(capture->Contains("maxAd.sdkKey"));
    Redizad::BuildSettings::ResetForTests();
}

}  // namespace
