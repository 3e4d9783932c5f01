#pragma once
// A stand-in for the app's Android plug-in and for the few Android and Google Play classes the shell
// calls, for desktop runs and tests. It knows every method of the plug-in contract with its exact
// signature and raises JavaCallError (NoSuchMethodError) for any other call, records every call it
// receives, answers with scripted results, and delivers its permission answers on the main thread (a
// frame pump of the engine that exists when it is created); its messages go through the engine's queue.
//
// Installs itself into JavaBridge when created and uninstalls when destroyed; one at a time.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/android/JavaBridge.h"
#include "platform/android/PluginContract.h"
#include "platform/core/Signal.h"

namespace platform {

class Engine;

class FakeAppPlugin final : public JavaRuntime {
public:
    static constexpr const char* kAppCallJava = kAppCallJavaClass;
    static constexpr const char* kGooglePlayUtil = kGooglePlayUtilClass;
    static constexpr const char* kAppShowToast = kAppShowToastClass;
    static constexpr const char* kAdvertisingIdClient = kAdvertisingIdClientClass;
    static constexpr const char* kGoogleApiAvailability = kGoogleApiAvailabilityClass;
    static constexpr const char* kActivity = kActivityClass;

    struct Call {
        std::string className;
        std::string method;
        JavaArgs args;        // as passed, the activity included
        bool instance = false;
    };

    // Which form of "InstallApp" the plug-in class offers; a Java class answers only one.
    enum class InstallForm { Static, Instance };
    enum class PermissionAnswer { Granted, Denied, DeniedAndDontAskAgain };

    FakeAppPlugin();
    ~FakeAppPlugin() override;
    FakeAppPlugin(const FakeAppPlugin&) = delete;
    FakeAppPlugin& operator=(const FakeAppPlugin&) = delete;

    // ---- Recorded calls -----------------------------------------------------------------------------
    const std::vector<Call>& Calls() const { return calls; }
    std::vector<Call> CallsTo(const std::string& method) const;
    int CountOf(const std::string& method) const;
    void ClearCalls() { calls.clear(); }
    // Objects handed out and not yet released, the activity included.
    std::size_t LiveObjects() const { return objects.size(); }

    // ---- Scripted answers ---------------------------------------------------------------------------
    // The result of a method of the contract (any class); unscripted methods answer false, 0 or "".
    void SetResult(const std::string& method, JavaValue value) { results[method] = std::move(value); }
    // The method throws on the Java side (a java.lang.RuntimeException with `message`) until cleared.
    void SetFailure(const std::string& method, std::string message) { failures[method] = std::move(message); }
    void ClearFailure(const std::string& method) { failures.erase(method); }
    void SetInstallForm(InstallForm form) { installForm = form; }
    // Google Play services: the advertising id (nullopt: getAdvertisingIdInfo answers null), the
    // availability code, and the package's version code and name (at first those of the engine's app
    // identity, the package folder's "app.json").
    void SetAdvertisingId(std::optional<std::string> id) { advertisingId = std::move(id); }
    void SetPlayServicesStatus(int code) { playServicesStatus = code; }
    void SetVersionCode(int code) { versionCode = code; }
    void SetPackageName(std::string name) { packageName = std::move(name); }

    // ---- Permissions --------------------------------------------------------------------------------
    void SetPermissionGranted(const std::string& permission, bool granted);
    // What the user answers the next requests for `permission` (default: Granted, which also grants it).
    void SetRequestAnswer(const std::string& permission, PermissionAnswer answer) { answers[permission] = answer; }
    // While held, answers wait until ReleasePermissionAnswers() instead of arriving on the next frame.
    void HoldPermissionAnswers(bool hold) { holdAnswers = hold; }
    void ReleasePermissionAnswers();
    std::vector<std::string> RequestedPermissions() const { return requested; }

    // ---- Messages -----------------------------------------------------------------------------------
    // What the plug-in's Java side does to reach a scene component: safe from any thread, delivered on
    // the main thread in order.
    void PostMessage(const std::string& objectName, const std::string& method, const std::string& text);
    // Every later successful call of `method` also posts `text` to `receiver` of `objectName`, the way
    // the plug-in answers a request later (a purchase, a verification, a location).
    void ReplyWith(const std::string& method, std::string objectName, std::string receiver, std::string text) {
        replies[method] = Reply{std::move(objectName), std::move(receiver), std::move(text)};
    }

    // ---- JavaRuntime --------------------------------------------------------------------------------
    JavaValue CallStatic(const std::string& className, const std::string& method, const JavaArgs& args,
                         JavaType result) override;
    JavaObject NewObject(const std::string& className, const JavaArgs& args) override;
    JavaValue CallInstance(const JavaObject& target, const std::string& method, const JavaArgs& args,
                           JavaType result) override;
    JavaValue GetField(const JavaObject& target, const std::string& field, JavaType type) override;
    JavaObject CurrentActivity() override { return activity; }
    void Release(const JavaObject& object) override;
    bool HasUserAuthorizedPermission(const std::string& permission) override;
    void RequestUserPermissions(const std::vector<std::string>& permissions,
                                std::weak_ptr<PermissionCallbacks> callbacks) override;

private:
    struct Reply {
        std::string objectName;
        std::string receiver;
        std::string text;
    };
    struct PendingAnswer {
        std::string permission;
        std::weak_ptr<PermissionCallbacks> callbacks;
    };

    void Resolve(const std::string& className, const std::string& method, const JavaArgs& args, JavaType result,
                 bool instance) const;
    bool Matches(const JavaMethodDeclaration& declared, const JavaArgs& args, JavaType result) const;
    JavaValue Answer(const std::string& method, JavaType result) const;
    JavaObject Make(const std::string& className);
    void Pump();

    std::map<std::uint64_t, std::string> objects;  // live objects by id → class
    std::vector<Call> calls;
    std::map<std::string, JavaValue> results;
    std::map<std::string, std::string> failures;
    std::map<std::string, Reply> replies;
    InstallForm installForm = InstallForm::Static;
    std::optional<std::string> advertisingId = std::string("38400000-8cf0-11bd-b23e-10b96e40000d");
    int playServicesStatus = 0;
    int versionCode = 1;
    std::string packageName = "com.redizad.desktop";
    std::set<std::string> granted;
    std::map<std::string, PermissionAnswer> answers;
    std::vector<std::string> requested;
    std::vector<PendingAnswer> pendingAnswers;
    bool holdAnswers = false;
    JavaObject activity;
    std::uint64_t nextId = 0;
    Subscription pump;  // the frame pump that delivers; empty when there was no engine
};

}  // namespace platform
