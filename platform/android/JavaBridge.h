#pragma once
// The Android bridge: static and instance Java calls by class and method name with boxed arguments and
// a typed result, the current activity, the runtime-permission facility, and the message path by which
// Java hands a string to a named method of a component on a named scene object.
//
// A JavaRuntime answers the calls: JniRuntime over a Java VM (on a phone, or the desktop JVM with
// `--jvm`), FakeAppPlugin on the desktop and in tests. With no runtime installed the process is not an
// Android device: Available() is false and every call raises JavaCallError. All calls are made on the
// main thread; SendMessage may come from any thread and is delivered on the main thread by the engine
// every frame (SceneMessages), whichever runtime is installed.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/android/JavaValue.h"

namespace platform {

// The three events of a runtime-permission request, each with the permission's name. Owned by the
// component that asks (shared with the runtime, which holds it weakly); events of a gone holder are lost.
struct PermissionCallbacks {
    std::function<void(const std::string& permission)> onGranted;
    std::function<void(const std::string& permission)> onDenied;
    std::function<void(const std::string& permission)> onDeniedAndDontAskAgain;
};

class JavaRuntime {
public:
    virtual ~JavaRuntime() = default;
    // Each raises JavaCallError when the class has no method of that name and signature (the argument
    // types and the expected result type) or when the Java side throws.
    virtual JavaValue CallStatic(const std::string& className, const std::string& method, const JavaArgs& args,
                                 JavaType result) = 0;
    virtual JavaObject NewObject(const std::string& className, const JavaArgs& args) = 0;
    virtual JavaValue CallInstance(const JavaObject& target, const std::string& method, const JavaArgs& args,
                                   JavaType result) = 0;
    virtual JavaValue GetField(const JavaObject& target, const std::string& field, JavaType type) = 0;
    virtual JavaObject CurrentActivity() = 0;
    // Lets go of an object the runtime handed out; later calls on it raise JavaCallError. The activity
    // stays held.
    virtual void Release(const JavaObject& object) = 0;

    virtual bool HasUserAuthorizedPermission(const std::string& permission) = 0;
    // Asks for the permissions; each answer arrives later, on the main thread, through `callbacks`.
    virtual void RequestUserPermissions(const std::vector<std::string>& permissions,
                                        std::weak_ptr<PermissionCallbacks> callbacks) = 0;
};

class JavaBridge final {
public:
    // Installs the runtime answering the bridge (nullptr: none). The runtime outlives its installation.
    static void Install(JavaRuntime* runtime);
    static JavaRuntime* Runtime();
    // True when a runtime is installed: the process runs as an Android device.
    static bool Available() { return Runtime() != nullptr; }

    static JavaValue CallStatic(const std::string& className, const std::string& method, const JavaArgs& args = {},
                                JavaType result = JavaType::Void);
    static JavaObject NewObject(const std::string& className, const JavaArgs& args = {});
    static JavaValue CallInstance(const JavaObject& target, const std::string& method, const JavaArgs& args = {},
                                  JavaType result = JavaType::Void);
    static JavaValue GetField(const JavaObject& target, const std::string& field, JavaType type);
    static JavaObject CurrentActivity();
    // Lets go of an object from NewObject or a call's result (a null object or no runtime: nothing).
    static void Release(const JavaObject& object);

    // Typed forms: R is void, bool, int, long long, double, std::string or JavaObject. A Java null string
    // comes back as ""; a null object as a JavaObject with id 0.
    template <class R>
    static R CallStatic(const std::string& className, const std::string& method, const JavaArgs& args = {}) {
        return As<R>(CallStatic(className, method, args, TypeOf<R>()), method);
    }
    template <class R>
    static R CallInstance(const JavaObject& target, const std::string& method, const JavaArgs& args = {}) {
        return As<R>(CallInstance(target, method, args, TypeOf<R>()), method);
    }
    template <class R>
    static R GetField(const JavaObject& target, const std::string& field) {
        return As<R>(GetField(target, field, TypeOf<R>()), field);
    }

    static bool HasUserAuthorizedPermission(const std::string& permission);
    static void RequestUserPermission(const std::string& permission, std::weak_ptr<PermissionCallbacks> callbacks);
    static void RequestUserPermissions(const std::vector<std::string>& permissions,
                                       std::weak_ptr<PermissionCallbacks> callbacks);

    // Queues `text` for the method `method` of the components of the active scene object `objectName`.
    // Safe from any thread; the engine delivers it on the main thread in its next frame.
    static void SendMessage(const std::string& objectName, const std::string& method, const std::string& text);
    // Delivers the queued messages in order now (the engine does this once per frame). A message for
    // an object that is not in the scene, or that no component receives, is logged and dropped.
    static void DeliverMessages();
    static std::size_t PendingMessages();

    template <class R>
    static constexpr JavaType TypeOf() {
        if constexpr (std::is_void_v<R>) return JavaType::Void;
        else if constexpr (std::is_same_v<R, bool>) return JavaType::Boolean;
        else if constexpr (std::is_same_v<R, int>) return JavaType::Int;
        else if constexpr (std::is_same_v<R, long long>) return JavaType::Long;
        else if constexpr (std::is_same_v<R, double>) return JavaType::Double;
        else if constexpr (std::is_same_v<R, std::string>) return JavaType::String;
        else {
            static_assert(std::is_same_v<R, JavaObject>, "unsupported Java result type");
            return JavaType::Object;
        }
    }

private:
    template <class R>
    static R As(const JavaValue& value, const std::string& name) {
        if constexpr (std::is_void_v<R>) {
            (void)value;
            (void)name;
            return;
        } else if constexpr (std::is_same_v<R, std::string>) {
            if (std::holds_alternative<JavaNull>(value)) return {};
            return Get<std::string>(value, name);
        } else if constexpr (std::is_same_v<R, JavaObject>) {
            if (std::holds_alternative<JavaNull>(value)) return {};
            return Get<JavaObject>(value, name);
        } else {
            return Get<R>(value, name);
        }
    }
    template <class R>
    static R Get(const JavaValue& value, const std::string& name) {
        if (const R* r = std::get_if<R>(&value)) return *r;
        ThrowResultType(name, value);
    }
    [[noreturn]] static void ThrowResultType(const std::string& name, const JavaValue& value);
};

// An object from the bridge, released when this goes out of scope.
class HeldJavaObject final {
public:
    explicit HeldJavaObject(JavaObject object) : object(std::move(object)) {}
    ~HeldJavaObject() { JavaBridge::Release(object); }
    HeldJavaObject(const HeldJavaObject&) = delete;
    HeldJavaObject& operator=(const HeldJavaObject&) = delete;
    const JavaObject& Get() const { return object; }

private:
    JavaObject object;
};

}  // namespace platform
