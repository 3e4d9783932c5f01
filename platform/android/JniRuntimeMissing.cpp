// The JNI runtime of a build without a JDK's headers: it never starts.
#include "platform/android/JniRuntime.h"

namespace platform {

// Satisfies the JniRuntime interface with no VM behind it: Start returns an Error and constructs
// nothing, calls that would need Java throw JavaCallError through NoVm, and the permission and
// bookkeeping methods return quietly. Impl is empty but must be complete before the destructor
// below, because unique_ptr needs the full type to delete it.
struct JniRuntime::Impl {};

namespace {
// Being noreturn lets the value-returning methods below end in this call without a return
// statement.
[[noreturn]] void NoVm() { throw JavaCallError("java.lang.UnsatisfiedLinkError", "built without JNI"); }
}  // namespace

bool JniRuntime::Built() { return false; }
JniRuntime::JniRuntime(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}
JniRuntime::~JniRuntime() = default;
Result<std::unique_ptr<JniRuntime>> JniRuntime::Start(const JniRuntimeOptions&) {
    return Error{"this shell was built without a JDK (no jni.h): it cannot start a Java VM"};
}
JavaValue JniRuntime::CallStatic(const std::string&, const std::string&, const JavaArgs&, JavaType) { NoVm(); }
JavaObject JniRuntime::NewObject(const std::string&, const JavaArgs&) { NoVm(); }
JavaValue JniRuntime::CallInstance(const JavaObject&, const std::string&, const JavaArgs&, JavaType) { NoVm(); }
JavaValue JniRuntime::GetField(const JavaObject&, const std::string&, JavaType) { NoVm(); }
JavaObject JniRuntime::CurrentActivity() { NoVm(); }
// NewObject and CurrentActivity throw before handing out an object, so there is no reference to
// drop here and LiveObjects stays 0.
void JniRuntime::Release(const JavaObject&) {}
bool JniRuntime::HasUserAuthorizedPermission(const std::string&) { return false; }
void JniRuntime::RequestUserPermissions(const std::vector<std::string>&, std::weak_ptr<PermissionCallbacks>) {}
void JniRuntime::PostFromJava(const std::string&, const std::string&, const std::string&) { NoVm(); }
std::size_t JniRuntime::LiveObjects() const { return 0; }
void JniRuntime::DeliverPermissionAnswers() {}

}  // namespace platform
