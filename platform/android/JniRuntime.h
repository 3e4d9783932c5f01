#pragma once
// The Android bridge over a real Java VM through JNI: on a phone the app's VM, on the desktop a JVM
// started in this process (JNI_CreateJavaVM) with the plug-in's jar on its class path.
//
// Every call is looked up in the declared plug-in contract (PluginContract) and made with the
// descriptor built from it, in a local frame of its own; objects the shell keeps are global references
// until released; a Java exception becomes JavaCallError with the exception's class and message. A
// thread that is not yet attached to the VM is attached on its first call (and detached when it ends).
// Java reaches the shell through the native methods of com.redizad.bridge.ShellBridge: sendMessage
// (queued for the scene, delivered by the engine every frame), log, and permissionResult (delivered
// to the asking component on the main thread, by a frame pump of the engine that exists at Start).
//
// A process has at most one Java VM: the first Start creates it, later ones (with the same class path)
// use it again. The VM library is loaded at run time, so a shell without a JDK still starts; a build
// without the JDK's headers has no JNI at all (Built() is false, Start fails).
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/android/JavaBridge.h"
#include "platform/core/Result.h"
#include "platform/engine/Engine.h"

namespace platform {

struct JniRuntimeOptions {
    // The jars (or class folders) of the Java side; the first one that holds a class wins.
    std::vector<std::filesystem::path> classPath;
    // The VM library (libjvm.so); empty: the one found when the shell was built, or JAVA_HOME's.
    std::filesystem::path jvmLibrary;
    // Java system properties, set before the first call (the desktop plug-in reads the package's name
    // and version code from them).
    std::map<std::string, std::string> properties;
};

// A desktop run's options: the class path, and the package the desktop plug-in reports (its name and
// version code, as the engine's app identity gives them).
inline JniRuntimeOptions DesktopJvmOptions(std::vector<std::filesystem::path> classPath, const AppIdentity& app) {
    JniRuntimeOptions options;
    options.classPath = std::move(classPath);
    options.properties = {{"redizad.packageName", app.packageId}, {"redizad.versionCode", std::to_string(app.buildCode)}};
    return options;
}

class JniRuntime final : public JavaRuntime {
public:
    // Objects the shell may hold at once; a call that would hold more fails with JavaCallError.
    static constexpr std::size_t kMaxLiveObjects = 4096;
    // Longest text taken from Java (a result, a message); longer ones fail the call or drop the message.
    static constexpr std::size_t kMaxTextBytes = std::size_t{4} << 20;
    // Longest object or method name of a message, and longest log line or exception message kept.
    static constexpr std::size_t kMaxNameBytes = 256;
    static constexpr std::size_t kMaxLineBytes = 4096;
    // The desktop JVM's heap.
    static constexpr const char* kMaxHeap = "-Xmx256m";

    static bool Built();
    // Starts (or joins) the VM, registers the native methods and installs the runtime into JavaBridge.
    static Result<std::unique_ptr<JniRuntime>> Start(const JniRuntimeOptions& options);
    ~JniRuntime() override;
    JniRuntime(const JniRuntime&) = delete;
    JniRuntime& operator=(const JniRuntime&) = delete;

    // ---- JavaRuntime --------------------------------------------------------------------------------
    JavaValue CallStatic(const std::string& className, const std::string& method, const JavaArgs& args,
                         JavaType result) override;
    JavaObject NewObject(const std::string& className, const JavaArgs& args) override;
    JavaValue CallInstance(const JavaObject& target, const std::string& method, const JavaArgs& args,
                           JavaType result) override;
    JavaValue GetField(const JavaObject& target, const std::string& field, JavaType type) override;
    JavaObject CurrentActivity() override;
    void Release(const JavaObject& object) override;
    bool HasUserAuthorizedPermission(const std::string& permission) override;
    void RequestUserPermissions(const std::vector<std::string>& permissions,
                                std::weak_ptr<PermissionCallbacks> callbacks) override;

    // The desktop JVM only: a message sent from a Java thread of its own, as a plug-in callback is.
    void PostFromJava(const std::string& objectName, const std::string& method, const std::string& text);
    // Objects held, the activity included.
    std::size_t LiveObjects() const;

    struct Impl;

private:
    explicit JniRuntime(std::unique_ptr<Impl> impl);
    void DeliverPermissionAnswers();
    std::unique_ptr<Impl> impl;
};

}  // namespace platform
