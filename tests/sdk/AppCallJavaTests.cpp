#include "platform/engine/PreferenceStore.h"
#include "shell/sdk/AppCalliOS.h"
#include "shell/sdk/UJson.h"
#include "shell/sdk/android/AppCallJava.h"
#include "shell/update/VersionUpdater.h"
#include "tests/sdk/SDKFixture.h"

namespace {

using Redizad::AppCallJava;
using Redizad::SDKInstance;

class AppCallJavaTest : public rztest::SDKTest {};

// A fetched identifier is used only if it is not empty and has no run of four zeros anywhere.
// Otherwise a local one is made, and whichever wins is logged, stored and returned.
TEST_F(AppCallJavaTest, AdvertisingIdentifierIsReplacedWhenEmptyOrContainingFourZeros) {
    struct Case {
        const char* name;
        std::optional<std::string> playId;  // nullopt: Google Play answers no info
        bool fails;
        const char* kept;                   // nullptr: a local identifier is made
    };
    // "38400000-..." looks like a proper identifier but has five zeros in a row, so it is
    // replaced. "38400a00-..." is kept because no run in it is longer than two.
    const Case cases[] = {
        {"zeroed", std::string("00000000-0000-0000-0000-000000000000"), false, nullptr},
        {"empty", std::string(""), false, nullptr},
        {"only zeros", std::string("0000"), false, nullptr},
        {"no info", std::nullopt, false, nullptr},
        {"Google Play fails", std::string("38400000-8cf0-11bd-b23e-10b96e40000d"), true, nullptr},
        {"an id with 0000 inside", std::string("38400000-8cf0-11bd-b23e-10b96e40000d"), false, nullptr},
        {"three zeros are fine", std::string("38400a00-8cf0-11bd-b23e-10b96e400d0d"), false,
         "38400a00-8cf0-11bd-b23e-10b96e400d0d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the cached and the stored identifier must go before each row, or the row would get
        // the previous row's answer without asking the plugin.
        AppCallJava::ResetForTests();
        engine->Preferences().DeleteAll();
        capture->Clear();
        plugin->ClearCalls();
        plugin->SetAdvertisingId(c.playId);
        // The plugin is shared by all rows, so a failure set for one row has to be cleared for the
        // next.
        if (c.fails) plugin->SetFailure("getAdvertisingIdInfo", "unavailable");
        else plugin->ClearFailure("getAdvertisingIdInfo");

        const std::string id = AppCallJava::GetGAID();
        if (c.kept) {
            EXPECT_EQ(id, c.kept);
        } else {
            // A local identifier is the 6 characters of "Local-" plus 32 lowercase letters or
            // digits, 38 in all. The character search starts at 6 because the prefix itself has a
            // capital and a hyphen.
            EXPECT_EQ(id.rfind("Local-", 0), 0u);
            EXPECT_EQ(id.size(), 38u);
            EXPECT_EQ(id.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz", 6), std::string::npos);
        }
        // Only a failed call logs this line; an empty, zeroed or absent answer is replaced without
        // it.
        EXPECT_EQ(capture->Contains("Get ANDROID GAID Failed :"), c.fails);
        EXPECT_TRUE(capture->Contains(std::string(31, '*') + " ANDROID GAID=" + id + std::string(31, '*')));
        EXPECT_EQ(engine->Preferences().GetString("_GAID_KEY_"), id);
        EXPECT_EQ(SDKInstance::GetDeviceADID(), id);
        // Two getters have run by now, yet the plugin was asked once: the second was served from
        // what the first kept.
        EXPECT_EQ(plugin->CountOf("getAdvertisingIdInfo"), 1);
    }
}

TEST_F(AppCallJavaTest, AStoredIdentifierIsNeverAskedForAgain) {
    const std::string first = AppCallJava::GetGAID();
    EXPECT_EQ(AppCallJava::GetGAID(), first);
    // A later run of the app on the same installation.
    AppCallJava::ResetForTests();
    // A different answer is set up so that a renewed request would show in the result as well as
    // in the call count.
    plugin->SetAdvertisingId(std::string("another-identifier"));
    EXPECT_EQ(AppCallJava::GetDeviceUID(), first);
    EXPECT_EQ(plugin->CountOf("getAdvertisingIdInfo"), 1);
    // Not an Android device: no identifier.
    AppCallJava::ResetForTests();
    // The identifier is still in preferences here, so the empty answer shows that a stored value
    // is not handed out once the plugin is gone.
    plugin.reset();
    EXPECT_EQ(AppCallJava::GetGAID(), "");
}

// Zero counts as "not known yet" and is not cached, so two reads cost two calls. The read that
// gets 57 is the third and last call; the later 58 is never seen.
TEST_F(AppCallJavaTest, BuildCodeIsAskedWhileNotPositiveAndThenCached) {
    plugin->SetVersionCode(0);
    EXPECT_EQ(SDKInstance::GetAppBuildCode(), 0);
    EXPECT_EQ(SDKInstance::GetAppBuildCode(), 0);
    EXPECT_EQ(plugin->CountOf("getPackageInfo"), 2);
    plugin->SetVersionCode(57);
    EXPECT_EQ(SDKInstance::GetAppBuildCode(), 57);
    plugin->SetVersionCode(58);
    EXPECT_EQ(SDKInstance::GetAppBuildCode(), 57);
    EXPECT_EQ(plugin->CountOf("getPackageInfo"), 3);
    EXPECT_TRUE(capture->Contains(std::string(31, '*') + " ANDROID BuildCode=57" + std::string(31, '*')));

    // The desktop reports its app identity's build code.
    SDKInstance::ResetForTests();
    // Without the reset just before, the cached 57 would hide the desktop value.
    plugin.reset();
    EXPECT_EQ(SDKInstance::GetAppBuildCode(), engine->App().buildCode);
}

// The first status stays for the rest of the run, even when the plugin would later report a
// different one.
TEST_F(AppCallJavaTest, PlayServicesStatusIsAskedOnce) {
    plugin->SetPlayServicesStatus(9);
    EXPECT_EQ(SDKInstance::GetGooglePlayServiceAvailable(), 9);
    plugin->SetPlayServicesStatus(0);
    EXPECT_EQ(SDKInstance::GetGooglePlayServiceAvailable(), 9);
    EXPECT_EQ(plugin->CountOf("isGooglePlayServicesAvailable"), 1);
}

TEST_F(AppCallJavaTest, InstallTriesTheInstanceFormThenTheStaticForm) {
    struct Case {
        const char* name;
        std::function<void(platform::FakeAppPlugin&)> setUp;
        bool ok;
        // Order matters: {true, false} means the instance call missed and the static call
        // followed, {true} means the first try was enough.
        std::vector<bool> attempts;  // instance flag of each "InstallApp" call
    };
    const Case cases[] = {
        {"static class", [](auto& p) { p.SetInstallForm(platform::FakeAppPlugin::InstallForm::Static); }, true,
         {true, false}},
        {"instance class", [](auto& p) { p.SetInstallForm(platform::FakeAppPlugin::InstallForm::Instance); }, true,
         {true}},
        {"install fails",
         [](auto& p) {
             // With the static form the instance try misses first, then the static try reaches the
             // method and fails, so both attempts are recorded and the result is false.
             p.SetInstallForm(platform::FakeAppPlugin::InstallForm::Static);
             p.SetFailure("InstallApp", "package invalid");
         },
         false, {true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new plugin per row starts with an empty call list and no leftover failure.
        plugin = std::make_unique<platform::FakeAppPlugin>();
        capture->Clear();
        c.setUp(*plugin);
        EXPECT_EQ(AppCallJava::DoInstallApp("/data/new.apk"), c.ok);
        std::vector<bool> attempts;
        for (const auto& call : plugin->CallsTo("InstallApp")) {
            attempts.push_back(call.instance);
            EXPECT_EQ(std::get<std::string>(call.args.at(1)), "/data/new.apk");
        }
        EXPECT_EQ(attempts, c.attempts);
        // A missed instance try is not an error by itself; the log line appears once, when the
        // whole install has failed.
        EXPECT_EQ(capture->Count("AppCallJava.DoInstallApp failed"), c.ok ? 0 : 1);
    }
    // The update screen's install operation goes the same way.
    plugin = std::make_unique<platform::FakeAppPlugin>();
    Redizad::VersionUpdater::GoInstall("https://example.com/brivo.apk");
    // No install form was set on this plugin, and its default also takes both tries. The assertion
    // stops the test before the call list is indexed.
    ASSERT_EQ(plugin->CountOf("InstallApp"), 2);
    EXPECT_EQ(std::get<std::string>(plugin->CallsTo("InstallApp")[0].args.at(1)), "https://example.com/brivo.apk");
}

// Every object made for a call, or returned by one, is let go again, also when the call fails.
TEST_F(AppCallJavaTest, ObjectsMadeForACallAreReleased) {
    plugin->SetInstallForm(platform::FakeAppPlugin::InstallForm::Instance);
    EXPECT_TRUE(AppCallJava::DoInstallApp("/data/new.apk"));
    plugin->SetInstallForm(platform::FakeAppPlugin::InstallForm::Static);
    EXPECT_TRUE(AppCallJava::DoInstallApp("/data/new.apk"));
    AppCallJava::GetGAID();
    AppCallJava::GetGooglePlayServiceAvailable();
    AppCallJava::GetAppBuildCode();
    EXPECT_EQ(plugin->LiveObjects(), 1u);  // the activity
}

// Argument 0 is the current activity in the call checked for it, so the caller's own values are
// read from index 1 on.
TEST_F(AppCallJavaTest, OperationsPassTheirArgumentsAfterTheActivity) {
    AppCallJava::DoRestartApp();
    EXPECT_EQ(std::get<int>(plugin->CallsTo("RestartApp").at(0).args.at(1)), 1);
    EXPECT_EQ(plugin->CallsTo("RestartApp")[0].args.at(0), platform::JavaValue(platform::JavaBridge::CurrentActivity()));

    SDKInstance::InitAIHelp("key", "help.example", "app-1");
    // The second initialisation is ignored: one call is recorded and it carries the first set of
    // values.
    SDKInstance::InitAIHelp("other", "other", "other");
    ASSERT_EQ(plugin->CountOf("InitAIHelp"), 1);
    EXPECT_EQ(std::get<std::string>(plugin->CallsTo("InitAIHelp")[0].args.at(1)),
              R"({"appKey":"key","domain":"help.example","appId":"app-1","language":"en"})");

    // The custom data travels as a separate argument, unchanged, and is not nested in the user
    // record.
    SDKInstance::UpdateUserInfoAIHelp("u1", "Ann", "vip", R"({"level":3})", true);
    auto update = plugin->CallsTo("UpdateUserInfoAIHelp").at(0);
    EXPECT_EQ(std::get<std::string>(update.args.at(1)), R"({"userId":"u1","userName":"Ann","tags":"vip","syncCrm":true})");
    EXPECT_EQ(std::get<std::string>(update.args.at(2)), R"({"level":3})");

    SDKInstance::ShowConversationAIHelp(2, "hi");
    EXPECT_EQ(std::get<std::string>(plugin->CallsTo("ShowConversationAIHelp").at(0).args.at(1)),
              R"({"type":2,"welcome":"hi"})");
    // The language is not passed by the caller; it is added while the argument text is built.
    SDKInstance::LaunchKYCSdk("tok");
    EXPECT_EQ(std::get<std::string>(plugin->CallsTo("LaunchKYCSdk").at(0).args.at(1)),
              R"({"accessToken":"tok","language":"en"})");

    plugin->SetResult("GetGPSInfo", std::string("Berlin"));
    EXPECT_EQ(SDKInstance::GetGPSInfo(52.5, 13.4), "Berlin");
    auto gps = plugin->CallsTo("GetGPSInfo").at(0);
    EXPECT_EQ(std::get<double>(gps.args.at(1)), 52.5);
    EXPECT_EQ(std::get<double>(gps.args.at(2)), 13.4);
}

// An empty name is treated as unknown and asked for again. Two empty answers plus "Carrier" make
// three calls, after which "Other" is not picked up.
TEST_F(AppCallJavaTest, SimOperatorIsAskedUntilItIsKnown) {
    EXPECT_EQ(SDKInstance::GetTelephonySimOperatorName(), "");
    EXPECT_EQ(SDKInstance::GetTelephonySimOperatorName(), "");
    plugin->SetResult("GetTelephonySimOperatorName", std::string("Carrier"));
    EXPECT_EQ(SDKInstance::GetTelephonySimOperatorName(), "Carrier");
    plugin->SetResult("GetTelephonySimOperatorName", std::string("Other"));
    EXPECT_EQ(SDKInstance::GetTelephonySimOperatorName(), "Carrier");
    EXPECT_EQ(plugin->CountOf("GetTelephonySimOperatorName"), 3);
}

TEST_F(AppCallJavaTest, OtherPlatformsGetTheFixedAnswers) {
    plugin.reset();
    EXPECT_EQ(Redizad::AppCalliOS::GetIDFA(), "0");
    EXPECT_EQ(Redizad::AppCalliOS::GetAppTrackingAuthorizationStatus(),
              Redizad::ATTrackingAuthorizationStatus::BelowiOS14);
    // The status for systems below iOS 14 counts as authorised, so callers need no special case
    // for it.
    EXPECT_TRUE(Redizad::AppCalliOS::IsATTrackingAuthorized());
    EXPECT_EQ(Redizad::AppCalliWindows::OpenFile(), "");
    // The orchestrator's operations fall back to them instead of failing.
    EXPECT_FALSE(SDKInstance::GetGooglePlayServiceAvailable());
    EXPECT_EQ(SDKInstance::GetForterDeviceUID(), "");
    EXPECT_NO_THROW(SDKInstance::OpenAlbum());
    EXPECT_NO_THROW(SDKInstance::ForterTrackAction(14));
    // This identifier comes from the attribution vendor, not the plugin, so it remains available.
    EXPECT_EQ(SDKInstance::GetAppsFlyerId(), vendors->attribution.appsFlyerId);
}

}  // namespace

namespace {

struct Reward : Redizad::UJson<Reward> {
    std::string name;
    int count = 0;
    static std::optional<Reward> FromJson(const std::string& json) { return _FromJson(json); }
};
// The JSON library finds these two functions by argument-dependent lookup, so they must stay in
// the namespace of Reward.
void to_json(platform::Json& j, const Reward& r) { j = platform::Json{{"name", r.name}, {"count", r.count}}; }
// at() throws on a missing key, and that is what makes an incomplete record come back as no value
// instead of one with defaults.
void from_json(const platform::Json& j, Reward& r) {
    j.at("name").get_to(r.name);
    j.at("count").get_to(r.count);
}

TEST(UJson, RecordsRoundTripAndBadTextGivesNothing) {
    Reward r;
    r.name = "gold";
    r.count = 3;
    // The text is compared exactly, so the key order written by to_json is part of the check.
    EXPECT_EQ(r.ToJson(), R"({"name":"gold","count":3})");
    auto back = Reward::FromJson(r.ToJson());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->name, "gold");
    EXPECT_EQ(back->count, 3);
    EXPECT_FALSE(Reward::FromJson("{not json").has_value());
    // Valid JSON without "count" is refused just like broken text.
    EXPECT_FALSE(Reward::FromJson(R"({"name":"gold"})").has_value());
}

}  // namespace
