/*
 * Stands in for the Java side of the app plug-in: it takes the bridge's calls, records them,
 * checks them against the declared signatures and returns scripted answers. Static and instance
 * calls share one path, record then resolve then answer, where a few classes have answers of their
 * own and the rest use tables keyed by method name. Objects it hands out live in an id table that
 * instance calls consult first. Permission requests go another way, waiting in a queue that the
 * frame pump drains.
 */
#include "platform/android/FakeAppPlugin.h"

#include <algorithm>

#include "platform/engine/Engine.h"

namespace platform {

namespace {
constexpr const char* kAdvertisingIdInfo = kAdvertisingIdInfoClass;
constexpr const char* kPackageManager = kPackageManagerClass;
constexpr const char* kPackageInfo = kPackageInfoClass;
}  // namespace

// Without a current engine there is no pump, so queued permission answers wait for a call to
// ReleasePermissionAnswers, and the version code and package name keep their initial values.
FakeAppPlugin::FakeAppPlugin() {
    activity = Make(kActivity);

    JavaBridge::Install(this);
    if (Engine* engine = Engine::Current()) {
        pump = engine->AddFramePump([this] { Pump(); });
        // The package manager knows the installed package as the package folder describes it.
        versionCode = engine->App().buildCode;
        packageName = engine->App().packageId;
    }
}

FakeAppPlugin::~FakeAppPlugin() {
    // The frame callback holds a raw this, so it goes before the rest of the object does.
    pump.Reset();
    // A plug-in installed later stays in place when this one is destroyed.
    if (JavaBridge::Runtime() == this) JavaBridge::Install(nullptr);
}

// Matches the name alone, across classes, and GetField records field names in the same list. The
// copies keep call order.
std::vector<FakeAppPlugin::Call> FakeAppPlugin::CallsTo(const std::string& method) const {
    std::vector<Call> out;
    for (const auto& c : calls) {
        if (c.method == method) out.push_back(c);
    }
    return out;
}

int FakeAppPlugin::CountOf(const std::string& method) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.method == method; }));
}

bool FakeAppPlugin::Matches(const JavaMethodDeclaration& declared, const JavaArgs& args, JavaType result) const {
    if (!PluginContract::Accepts(declared, args, result)) return false;
    // Indexing params and the std::get below both depend on Accepts having checked the arguments
    // first. An activity or context argument must equal the one made in the constructor.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool isActivity = declared.params[i] == JavaParam::Activity || declared.params[i] == JavaParam::Context;
        if (isActivity && !(std::get<JavaObject>(args[i]) == activity)) return false;
    }
    return true;
}

void FakeAppPlugin::Resolve(const std::string& className, const std::string& method, const JavaArgs& args,
                            JavaType result, bool instance) const {
    const JavaMethodDeclaration* declared = PluginContract::Find(className, method, !instance);
    bool offered = declared != nullptr;
    // "InstallApp" exists in exactly one of its two forms.
    if (offered && className == kAppCallJava && method == "InstallApp") {
        // With installForm set to Instance, a static call gives false == true, so it is refused
        // with the same error as an undeclared method.
        offered = instance == (installForm == InstallForm::Instance);
    }
    if (!offered || !Matches(*declared, args, result)) {
        throw JavaCallError("java.lang.NoSuchMethodError",
                            PluginContract::NoSuchMethodText(className, method, JavaMethodDescriptor(args, result),
                                                             !instance));
    }
}

JavaValue FakeAppPlugin::Answer(const std::string& method, JavaType result) const {
    // A scripted failure wins over the other tables: it throws before any reply is sent or result
    // returned.
    if (auto it = failures.find(method); it != failures.end()) {
        throw JavaCallError("java.lang.RuntimeException", it->second);
    }
    // A reply does not end the call, so one method can both send its message and return a scripted
    // result.
    if (auto it = replies.find(method); it != replies.end()) {
        JavaBridge::SendMessage(it->second.objectName, it->second.receiver, it->second.text);
    }
    if (auto it = results.find(method); it != results.end()) return it->second;
    switch (result) {
        case JavaType::Boolean: return false;
        case JavaType::Int: return 0;
        // The literal's type decides which kind of JavaValue is returned, so 0LL here and 0 for
        // Int are not interchangeable.
        case JavaType::Long: return 0LL;
        case JavaType::Double: return 0.0;
        case JavaType::String: return std::string();
        case JavaType::Object:
        case JavaType::Void: return JavaNull{};
    }
    return JavaNull{};
}

JavaObject FakeAppPlugin::Make(const std::string& className) {
    // Each object takes a new id, so a reference kept after Release does not match an object made
    // later.
    JavaObject o{className, ++nextId};
    objects[o.id] = className;
    return o;
}

JavaValue FakeAppPlugin::CallStatic(const std::string& className, const std::string& method, const JavaArgs& args,
                                    JavaType result) {
    // Recorded before Resolve, so a call refused with NoSuchMethodError still shows up in the
    // list.
    calls.push_back({className, method, args, false});
    Resolve(className, method, args, result, false);
    if (className == kAdvertisingIdClient) {
        // Same failures table as Answer, but surfaced as an IOException instead of a
        // RuntimeException.
        if (auto it = failures.find(method); it != failures.end()) {
            throw JavaCallError("java.io.IOException", it->second);
        }
        if (!advertisingId) return JavaNull{};
        return Make(kAdvertisingIdInfo);
    }
    if (className == kGoogleApiAvailability) return Make(kGoogleApiAvailability);
    return Answer(method, result);
}

JavaObject FakeAppPlugin::NewObject(const std::string& className, const JavaArgs& args) {
    if (!PluginContract::Constructible(className) || !args.empty()) {
        throw JavaCallError("java.lang.NoSuchMethodError",
                            "no constructor with signature='" + JavaMethodDescriptor(args, JavaType::Void) +
                                "' in class " + JavaDescriptor(JavaType::Object, className));
    }
    return Make(className);
}

JavaValue FakeAppPlugin::CallInstance(const JavaObject& target, const std::string& method, const JavaArgs& args,
                                      JavaType result) {
    auto live = objects.find(target.id);
    // Both id and class must match a live entry. A stale reference throws before the call is
    // recorded, unlike one that Resolve refuses.
    if (live == objects.end() || live->second != target.className) {
        throw JavaCallError("java.lang.IllegalStateException", "stale object reference " + JavaValueText(target));
    }
    calls.push_back({target.className, method, args, true});
    Resolve(target.className, method, args, result, true);
    // Null if the advertising id was cleared after the info object was made.
    if (target.className == kAdvertisingIdInfo) return advertisingId ? JavaValue(*advertisingId) : JavaValue(JavaNull{});
    if (target.className == kGoogleApiAvailability) return playServicesStatus;
    if (target.className == kActivity && method == "getPackageManager") return Make(kPackageManager);
    if (target.className == kActivity && method == "getPackageName") return packageName;
    if (target.className == kPackageManager) {
        // Reading args[0] relies on Resolve having accepted the declared signature. Only the
        // installed package is known; another name throws with that name as its text.
        if (std::get<std::string>(args[0]) != packageName) {
            throw JavaCallError("android.content.pm.PackageManager$NameNotFoundException", std::get<std::string>(args[0]));
        }
        return Make(kPackageInfo);
    }
    return Answer(method, result);
}

JavaValue FakeAppPlugin::GetField(const JavaObject& target, const std::string& field, JavaType type) {
    calls.push_back({target.className, field, {}, true});
    // The type is part of the lookup: asking for versionCode as a Long ends in NoSuchFieldError.
    if (target.className == kPackageInfo && field == "versionCode" && type == JavaType::Int) return versionCode;
    throw JavaCallError("java.lang.NoSuchFieldError", "no field with name='" + field + "' in class " +
                                                          JavaDescriptor(JavaType::Object, target.className));
}

void FakeAppPlugin::Release(const JavaObject& object) {
    // The activity stays valid for the plug-in's whole life, however often it is released.
    if (object == activity) return;
    auto live = objects.find(object.id);
    if (live != objects.end() && live->second == object.className) objects.erase(live);
}

void FakeAppPlugin::SetPermissionGranted(const std::string& permission, bool value) {
    if (value) granted.insert(permission);
    else granted.erase(permission);
}

bool FakeAppPlugin::HasUserAuthorizedPermission(const std::string& permission) { return granted.count(permission) != 0; }

void FakeAppPlugin::RequestUserPermissions(const std::vector<std::string>& permissions,
                                           std::weak_ptr<PermissionCallbacks> callbacks) {
    for (const auto& p : permissions) {
        requested.push_back(p);
        // One entry per permission, so a request for two gives two separate callbacks. The weak
        // pointer lets the requester go away before the answer.
        pendingAnswers.push_back({p, callbacks});
    }
}

void FakeAppPlugin::ReleasePermissionAnswers() {
    std::vector<PendingAnswer> batch;
    // Callbacks may request more permissions. Those land in the emptied queue and wait for the
    // next release, and the loop's vector is not changed under it.
    batch.swap(pendingAnswers);
    for (const auto& pending : batch) {
        auto it = answers.find(pending.permission);
        PermissionAnswer answer = it == answers.end() ? PermissionAnswer::Granted : it->second;
        // Granted before the callback runs, so a check made inside it already sees the permission,
        // and granted even if the requester is gone. A denial leaves an earlier grant in place.
        if (answer == PermissionAnswer::Granted) granted.insert(pending.permission);
        // Holding the lock keeps the callbacks alive while event, a reference into them, is
        // called.
        auto holder = pending.callbacks.lock();
        if (!holder) continue;
        const auto& event = answer == PermissionAnswer::Granted ? holder->onGranted
                            : answer == PermissionAnswer::Denied ? holder->onDenied
                                                                 : holder->onDeniedAndDontAskAgain;
        if (event) event(pending.permission);
    }
}

void FakeAppPlugin::PostMessage(const std::string& objectName, const std::string& method, const std::string& text) {
    JavaBridge::SendMessage(objectName, method, text);
}

void FakeAppPlugin::Pump() {
    if (!holdAnswers) ReleasePermissionAnswers();
}

}  // namespace platform
