#pragma once
// Boxed values that cross the Android bridge, and the error a failing Java call raises.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace platform {

// A reference to a Java object held by the bridge: its class and an id the runtime assigned.
struct JavaObject {
    std::string className;
    std::uint64_t id = 0;
    friend bool operator==(const JavaObject&, const JavaObject&) = default;
};

// Java null (an absent object or string).
struct JavaNull {
    friend bool operator==(const JavaNull&, const JavaNull&) = default;
};

using JavaValue = std::variant<JavaNull, bool, int, long long, double, std::string, JavaObject>;
using JavaArgs = std::vector<JavaValue>;

// The Java type a call expects back; part of the method's signature, as on the device.
enum class JavaType { Void, Boolean, Int, Long, Double, String, Object };

// The JNI descriptor of a value's type ("Z", "I", "J", "D", "Ljava/lang/String;", "Lcom/x/Y;").
std::string JavaDescriptor(const JavaValue& value);
std::string JavaDescriptor(JavaType type, const std::string& className = "java/lang/Object");
// A method descriptor "(args)result" for the given arguments and result type.
std::string JavaMethodDescriptor(const JavaArgs& args, JavaType result);
// Readable text of a value for logs and test messages.
std::string JavaValueText(const JavaValue& value);

// A Java call that failed: no such class or method with that signature, an exception thrown by the Java
// side, or a result of another type than asked for. Raised to the caller of the bridge, who decides
// whether the feature stays off; `javaClass` names the Java exception ("java.lang.NoSuchMethodError").
class JavaCallError : public std::runtime_error {
public:
    JavaCallError(std::string javaClass, const std::string& message)
        : std::runtime_error(javaClass + ": " + message), javaClass(std::move(javaClass)) {}
    const std::string javaClass;
};

}  // namespace platform
