#include "platform/android/PluginContract.h"

#include <algorithm>

namespace platform {

namespace {

std::vector<JavaMethodDeclaration> Declare() {
    using P = JavaParam;
    const P A = P::Activity, S = P::String;
    std::vector<JavaMethodDeclaration> out;
    auto add = [&out](const char* cls, std::initializer_list<const char*> names, bool isStatic,
                      std::vector<P> params, JavaType result, const char* resultClass = "") {
        for (const char* m : names) out.push_back({cls, m, isStatic, params, result, resultClass});
    };
    const char* app = kAppCallJavaClass;
    add(app,
        {"ShowToast", "InstallApp", "openAppSettings", "Test", "InitAIHelp", "ShowConversationAIHelp",
         "InitForterSdk", "LaunchKYCSdk", "InitRiskifiedSdk", "UpdateRiskifiedSessionToken", "LogRiskifiedRequest"},
        true, {A, S}, JavaType::Void);
    // The install request also tries the instance form on a new object; a class offers one of the two.
    add(app, {"InstallApp"}, false, {A, S}, JavaType::Void);
    add(app, {"UpdateUserInfoAIHelp"}, true, {A, S, S}, JavaType::Void);
    add(app, {"RestartApp", "DoVibrate", "StartGetLastLocation", "ForterTrackAction"}, true, {A, P::Int},
        JavaType::Void);
    add(app, {"OpenAlbum", "ResetUserInfoAIHelp"}, true, {A}, JavaType::Void);
    add(app, {"getUserNotificationStatus"}, true, {A}, JavaType::Boolean);
    add(app, {"IsAppExist"}, true, {A, S}, JavaType::Boolean);
    add(app, {"GetGPSState", "GetLocationPermissionStatus"}, true, {A}, JavaType::Int);
    add(app, {"AutoGetLastLocation", "GetTelephonySimOperatorName", "GetForterDeviceUID", "GetRiskifiedDeviceID"},
        true, {A}, JavaType::String);
    add(app, {"GetGPSInfo"}, true, {A, P::Double, P::Double}, JavaType::String);

    const char* pay = kGooglePlayUtilClass;
    add(pay, {"Init"}, false, {A}, JavaType::Void);
    add(pay, {"OnTest", "OnShowPay"}, true, {S}, JavaType::Void);
    add(pay, {"appSetGameReady"}, true, {P::Boolean}, JavaType::Void);
    add(pay, {"appQuerySkuDetails"}, true, {}, JavaType::String);
    add(pay, {"appQueryPurchases", "appLaunchReviewFlow"}, true, {}, JavaType::Void);
    add(pay, {"appLaunchBillingFlow"}, true, {S}, JavaType::Int);
    add(kAppShowToastClass, {"ShowToast"}, false, {A, S}, JavaType::Void);

    // Google Play services and the package manager take a Context, as their Android APIs declare.
    add(kAdvertisingIdClientClass, {"getAdvertisingIdInfo"}, true, {P::Context}, JavaType::Object,
        kAdvertisingIdInfoClass);
    add(kAdvertisingIdInfoClass, {"getId"}, false, {}, JavaType::String);
    add(kGoogleApiAvailabilityClass, {"getInstance"}, true, {}, JavaType::Object, kGoogleApiAvailabilityClass);
    add(kGoogleApiAvailabilityClass, {"isGooglePlayServicesAvailable"}, false, {P::Context}, JavaType::Int);
    add(kActivityClass, {"getPackageManager"}, false, {}, JavaType::Object, kPackageManagerClass);
    add(kActivityClass, {"getPackageName"}, false, {}, JavaType::String);
    add(kPackageManagerClass, {"getPackageInfo"}, false, {S, P::Int}, JavaType::Object, kPackageInfoClass);
    return out;
}

}  // namespace

const std::vector<JavaMethodDeclaration>& PluginContract::Methods() {
    static const std::vector<JavaMethodDeclaration> methods = Declare();
    return methods;
}

const JavaMethodDeclaration* PluginContract::Find(const std::string& className, const std::string& method, bool isStatic) {
    const auto& all = Methods();
    auto it = std::find_if(all.begin(), all.end(), [&](const JavaMethodDeclaration& m) {
        return m.isStatic == isStatic && m.method == method && m.className == className;
    });
    return it == all.end() ? nullptr : &*it;
}

const JavaFieldDeclaration* PluginContract::FindField(const std::string& className, const std::string& field) {
    static const JavaFieldDeclaration fields[] = {{kPackageInfoClass, "versionCode", JavaType::Int}};
    for (const auto& f : fields) {
        if (f.className == className && f.field == field) return &f;
    }
    return nullptr;
}

bool PluginContract::Constructible(const std::string& className) {
    return className == kAppCallJavaClass || className == kGooglePlayUtilClass || className == kAppShowToastClass;
}

std::string PluginContract::Descriptor(JavaParam param) {
    switch (param) {
        case JavaParam::Boolean: return "Z";
        case JavaParam::Int: return "I";
        case JavaParam::Double: return "D";
        case JavaParam::String: return "Ljava/lang/String;";
        case JavaParam::Activity: return JavaDescriptor(JavaType::Object, kActivityClass);
        case JavaParam::Context: return JavaDescriptor(JavaType::Object, kContextClass);
    }
    return "V";
}

std::string PluginContract::Descriptor(const JavaMethodDeclaration& declared) {
    std::string out = "(";
    for (JavaParam p : declared.params) out += Descriptor(p);
    out += ")";
    out += JavaDescriptor(declared.result, declared.resultClass.empty() ? "java.lang.Object" : declared.resultClass);
    return out;
}

bool PluginContract::Accepts(const JavaMethodDeclaration& declared, const JavaArgs& args, JavaType result) {
    if (declared.result != result || declared.params.size() != args.size()) return false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const JavaValue& a = args[i];
        bool fits = false;
        switch (declared.params[i]) {
            case JavaParam::Boolean: fits = std::holds_alternative<bool>(a); break;
            case JavaParam::Int: fits = std::holds_alternative<int>(a); break;
            case JavaParam::Double: fits = std::holds_alternative<double>(a); break;
            case JavaParam::String:
                fits = std::holds_alternative<std::string>(a) || std::holds_alternative<JavaNull>(a);
                break;
            case JavaParam::Activity:
            case JavaParam::Context: fits = std::holds_alternative<JavaObject>(a); break;
        }
        if (!fits) return false;
    }
    return true;
}

std::string PluginContract::NoSuchMethodText(const std::string& className, const std::string& method,
                                             const std::string& descriptor, bool isStatic) {
    return std::string("no ") + (isStatic ? "static " : "") + "method with name='" + method + "' signature='" +
           descriptor + "' in class " + JavaDescriptor(JavaType::Object, className);
}

}  // namespace platform
