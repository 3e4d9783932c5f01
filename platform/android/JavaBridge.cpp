/*
 * Forwards Java calls, permission requests and messages to whichever JavaRuntime is installed,
 * through one atomic pointer that the class does not own. Calls, field reads, object creation and
 * the activity go through Require and fail with JavaCallError when nothing is installed;
 * permission requests and Release do nothing in that case. Messages bypass the runtime and go to
 * SceneMessages, so they can be queued and delivered without one.
 */
#include "platform/android/JavaBridge.h"

#include <atomic>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneMessages.h"

namespace platform {

namespace {
std::atomic<JavaRuntime*> installed{nullptr};

// Reads the pointer once, so the null check and the returned reference concern the same runtime.
// `what` serves only the error text, for example "no Java runtime on this device
// (currentActivity)".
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
    // Id 0 stands for Java null. It is tested before Require, so a call on null reports
    // NullPointerException whether or not a runtime is installed.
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
    // Without a runtime the answer is a plain false, so callers may ask without catching
    // JavaCallError.
    return runtime && runtime->HasUserAuthorizedPermission(permission);
}

void JavaBridge::RequestUserPermission(const std::string& permission, std::weak_ptr<PermissionCallbacks> callbacks) {
    RequestUserPermissions({permission}, std::move(callbacks));
}

void JavaBridge::RequestUserPermissions(const std::vector<std::string>& permissions,
                                        std::weak_ptr<PermissionCallbacks> callbacks) {
    // With no runtime the request is dropped and no callback fires.
    if (JavaRuntime* runtime = installed.load()) runtime->RequestUserPermissions(permissions, std::move(callbacks));
}

void JavaBridge::Release(const JavaObject& object) {
    if (object.id == 0) return;
    if (JavaRuntime* runtime = installed.load()) runtime->Release(object);
}

void JavaBridge::SendMessage(const std::string& objectName, const std::string& method, const std::string& text) {
    SceneMessages::Post(objectName, method, text);
}

std::size_t JavaBridge::PendingMessages() { return SceneMessages::Pending(); }

void JavaBridge::DeliverMessages() { SceneMessages::Deliver(Engine::Current()); }

void JavaBridge::ThrowResultType(const std::string& name, const JavaValue& value) {
    throw JavaCallError("java.lang.ClassCastException", name + " returned " + JavaValueText(value));
}

}  // namespace platform
