#pragma once
// The Java classes, methods and fields the shell calls through the Android bridge, each with its exact
// signature: the app plug-in's classes and the few Android and Google Play classes the shell reaches.
// Both runtimes answer from this one table: the JNI runtime builds every method descriptor from it (never
// from the classes it finds at run time), and the desktop stand-in refuses any call it does not declare.
#include <string>
#include <vector>

#include "platform/android/JavaValue.h"

namespace platform {

inline constexpr const char* kAppCallJavaClass = "com.AppCall.Utils.AppCallJava";
inline constexpr const char* kGooglePlayUtilClass = "com.AppCall.Utils.GooglePlayUtil";
inline constexpr const char* kAppShowToastClass = "com.qorv.vali.AppShowToast";
inline constexpr const char* kAdvertisingIdClientClass = "com.google.android.gms.ads.identifier.AdvertisingIdClient";
inline constexpr const char* kAdvertisingIdInfoClass = "com.google.android.gms.ads.identifier.AdvertisingIdClient$Info";
inline constexpr const char* kGoogleApiAvailabilityClass = "com.google.android.gms.common.GoogleApiAvailability";
inline constexpr const char* kActivityClass = "android.app.Activity";
inline constexpr const char* kContextClass = "android.content.Context";
inline constexpr const char* kPackageManagerClass = "android.content.pm.PackageManager";
inline constexpr const char* kPackageInfoClass = "android.content.pm.PackageInfo";

// A declared parameter: a primitive, a String (null allowed), the current activity passed as an
// android.app.Activity, or the activity passed where the Android API takes an android.content.Context.
enum class JavaParam { Boolean, Int, Double, String, Activity, Context };

struct JavaMethodDeclaration {
    std::string className;  // dotted, nested classes with '$'
    std::string method;
    bool isStatic = true;
    std::vector<JavaParam> params;
    JavaType result = JavaType::Void;
    std::string resultClass;  // for JavaType::Object: the declared class of the result
};

struct JavaFieldDeclaration {
    std::string className;
    std::string field;
    JavaType type = JavaType::Int;
};

class PluginContract final {
public:
    static const std::vector<JavaMethodDeclaration>& Methods();
    // The declared method, or nullptr. A name may be declared in both forms ("InstallApp").
    static const JavaMethodDeclaration* Find(const std::string& className, const std::string& method, bool isStatic);
    static const JavaFieldDeclaration* FindField(const std::string& className, const std::string& field);
    // The classes the shell constructs with their no-argument constructor.
    static bool Constructible(const std::string& className);

    // "(Landroid/app/Activity;Ljava/lang/String;)V"
    static std::string Descriptor(const JavaMethodDeclaration& declared);
    static std::string Descriptor(JavaParam param);
    // Whether `args` fit the declared parameters and `result` the declared result. An activity or
    // context parameter takes any object (the runtime checks it is the activity it handed out).
    static bool Accepts(const JavaMethodDeclaration& declared, const JavaArgs& args, JavaType result);

    // The error text of a call that matches no declared method, as the JVM words it.
    static std::string NoSuchMethodText(const std::string& className, const std::string& method,
                                        const std::string& descriptor, bool isStatic);
};

}  // namespace platform
