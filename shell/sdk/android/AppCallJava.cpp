#include "shell/sdk/android/AppCallJava.h"

#include "platform/core/RandomIds.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/PreferenceStore.h"

namespace Redizad {

namespace {
constexpr const char* kAdvertisingIdClient = "com.google.android.gms.ads.identifier.AdvertisingIdClient";
constexpr const char* kGoogleApiAvailability = "com.google.android.gms.common.GoogleApiAvailability";
const std::string kStars(31, '*');

// The random-id helper of the utilities (Utils::CreateRandomIds), reached below them.
std::string LocalId() { return "Local-" + platform::RandomIds(32, platform::kIdCharacters); }
}  // namespace

bool AppCallJava::DoInstallApp(const std::string& path) {
    // A Java class offers "InstallApp" in one form only; the other answers NoSuchMethodError.
    try {
        // Any JavaCallError here, not just a missing method, leads to the static attempt, and its
        // text is dropped; only the second failure is logged. True means that a call returned
        // without error, not that the package was installed.
        CallMember("InstallApp", path);
        return true;
    } catch (const platform::JavaCallError&) {
    }
    try {
        CallStatic("InstallApp", path);
        return true;
    } catch (const platform::JavaCallError& e) {
        platform::Log::Error(std::string("AppCallJava.DoInstallApp failed: ") + e.what());
        return false;
    }
}

bool AppCallJava::IsBlankAdvertisingId(const std::string& id) {
    return id.empty() || id.find("0000") != std::string::npos;
}

std::string AppCallJava::GetGAID() {
    using platform::JavaBridge;
    using platform::JavaObject;
    if (!JavaBridge::Available()) return "";
    if (!UserGAID.empty()) return UserGAID;
    auto& prefs = platform::Engine::Get().Preferences();
    std::string stored = prefs.GetString(kGAIDKey, "");
    if (!stored.empty()) {
        UserGAID = stored;
        return UserGAID;
    }
    std::string id;
    try {
        const platform::HeldJavaObject info(JavaBridge::CallStatic<JavaObject>(
            kAdvertisingIdClient, "getAdvertisingIdInfo", {GetCurrentActivity()}));
        if (info.Get().id != 0) id = JavaBridge::CallInstance<std::string>(info.Get(), "getId");
    } catch (const platform::JavaCallError& e) {
        platform::Log::Error(std::string("Get ANDROID GAID Failed :") + e.what());
    }
    if (IsBlankAdvertisingId(id)) id = LocalId();
    platform::Log::Info(kStars + " ANDROID GAID=" + id + kStars);
    prefs.SetString(kGAIDKey, id);
    UserGAID = id;
    return UserGAID;
}

int AppCallJava::GetGooglePlayServiceAvailable() {
    using platform::JavaBridge;
    if (GooglePlayServiceCode < 0) {
        const platform::HeldJavaObject api(
            JavaBridge::CallStatic<platform::JavaObject>(kGoogleApiAvailability, "getInstance"));
        GooglePlayServiceCode =
            JavaBridge::CallInstance<int>(api.Get(), "isGooglePlayServicesAvailable", {GetCurrentActivity()});
    }
    return GooglePlayServiceCode;
}

int AppCallJava::GetAppBuildCode() {
    using platform::JavaBridge;
    using platform::JavaObject;
    if (BuildCode == 0) {
        JavaObject activity = GetCurrentActivity();
        const platform::HeldJavaObject packageManager(JavaBridge::CallInstance<JavaObject>(activity, "getPackageManager"));
        std::string packageName = JavaBridge::CallInstance<std::string>(activity, "getPackageName");
        const platform::HeldJavaObject info(
            JavaBridge::CallInstance<JavaObject>(packageManager.Get(), "getPackageInfo", {packageName, 0}));
        BuildCode = JavaBridge::GetField<int>(info.Get(), "versionCode");
        platform::Log::Info(kStars + " ANDROID BuildCode=" + std::to_string(BuildCode) + kStars);
    }
    return BuildCode;
}

void AppCallJava::ResetForTests() { state = State{}; }

}  // namespace Redizad
