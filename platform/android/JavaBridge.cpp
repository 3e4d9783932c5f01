/*
 * Forwards calls to the installed Java runtime and carries text messages the other way, into the
 * scene. Calls run at once on the caller's thread and throw JavaCallError when no runtime is
 * installed, while the permission functions do without one quietly. Messages are queued under a
 * mutex until DeliverMessages passes them to scene objects by name.
 */
#include "platform/android/JavaBridge.h"

#include <atomic>
#include <deque>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace platform {

namespace {
// Not owned: whoever installs a runtime must replace it or install null before destroying it.
std::atomic<JavaRuntime*> installed{nullptr};

struct PendingMessage {
    std::string objectName;
    std::string method;
    std::string text;
};
std::mutex messageMutex;
std::deque<PendingMessage> messages;

// The text passed in serves only the error message, naming the call that found no runtime.
JavaRuntime& Require(const std::string& what) {
    JavaRuntime* runtime = installed.load();
    if (!runtime) throw JavaCallError("java.lang.UnsatisfiedLinkError", "no Java runtime on this device (" + what + ")");
    return *runtime;
}
}  // namespace

void JavaBridge::Install(JavaRuntime* runtime) { installed.store(runtime); }
JavaRuntime* JavaBridge::Runtime() { return installed.load(); }

JavaValue JavaBridge::CallStatic(const std::string& className, const std::string& method, const JavaArgs& args,
                                 JavaType result) {
    return Require(className + "." + method).CallStatic(className, method, args, result);
}

JavaObject JavaBridge::NewObject(const std::string& className, const JavaArgs& args) {
    return Require("new " + className).NewObject(className, args);
}

JavaValue JavaBridge::CallInstance(const JavaObject& target, const std::string& method, const JavaArgs& args,
                                   JavaType result) {
    // Checked before the runtime is looked up, so a null target gives the same error with or
    // without one.
    if (target.id == 0) throw JavaCallError("java.lang.NullPointerException", "call of " + method + " on null");
    return Require(target.className + "." + method).CallInstance(target, method, args, result);
}

JavaValue JavaBridge::GetField(const JavaObject& target, const std::string& field, JavaType type) {
    if (target.id == 0) throw JavaCallError("java.lang.NullPointerException", "field " + field + " of null");
    return Require(target.className + "." + field).GetField(target, field, type);
}

JavaObject JavaBridge::CurrentActivity() { return Require("currentActivity").CurrentActivity(); }

bool JavaBridge::HasUserAuthorizedPermission(const std::string& permission) {
    JavaRuntime* runtime = installed.load();
    // Without a runtime no permission counts as granted.
    return runtime && runtime->HasUserAuthorizedPermission(permission);
}

void JavaBridge::RequestUserPermission(const std::string& permission, std::weak_ptr<PermissionCallbacks> callbacks) {
    RequestUserPermissions({permission}, std::move(callbacks));
}

void JavaBridge::RequestUserPermissions(const std::vector<std::string>& permissions,
                                        std::weak_ptr<PermissionCallbacks> callbacks) {
    // Without a runtime the request is dropped and no callback runs.
    if (JavaRuntime* runtime = installed.load()) runtime->RequestUserPermissions(permissions, std::move(callbacks));
}

void JavaBridge::SendMessage(const std::string& objectName, const std::string& method, const std::string& text) {
    std::lock_guard lock(messageMutex);
    messages.push_back({objectName, method, text});
}

std::size_t JavaBridge::PendingMessages() {
    std::lock_guard lock(messageMutex);
    return messages.size();
}

void JavaBridge::DeliverMessages() {
    std::deque<PendingMessage> batch;
    {
        std::lock_guard lock(messageMutex);
        // Taking the whole queue and releasing the lock lets a receiver call SendMessage without
        // deadlocking on the mutex. What it sends waits for the next delivery, so two objects
        // answering each other cannot keep this loop running.
        batch.swap(messages);
    }
    Engine* engine = Engine::Current();
    for (const auto& m : batch) {
        // Looked up anew for each message, since an earlier receiver may have changed the scene.
        // Without an engine, each message is dropped with a warning.
        SceneObject* target = engine ? engine->Find(m.objectName) : nullptr;
        if (!target) {
            Log::Warning("SendMessage: object " + m.objectName + " not found!");
            continue;
        }
        if (target->SendMessage(m.method, m.text) == 0) {
            Log::Warning("SendMessage: " + m.objectName + " has no receiver for " + m.method + "!");
        }
    }
}

void JavaBridge::ThrowResultType(const std::string& name, const JavaValue& value) {
    throw JavaCallError("java.lang.ClassCastException", name + " returned " + JavaValueText(value));
}

}  // namespace platform
