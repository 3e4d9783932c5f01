/*
 * Spells Java types as JNI descriptors and boxed values as log text. JavaMethodDescriptor runs the
 * value form over the arguments and the type form over the result, so a type that occurs in both
 * has to be spelled the same way in each. The functions share no state.
 */
#include "platform/android/JavaValue.h"

#include <fmt/format.h>

namespace platform {

namespace {
// Works on its own copy of the name: "com.x.Y" becomes "com/x/Y", and a name already slashed comes
// back unchanged.
std::string Slashed(std::string name) {
    for (char& c : name) {
        if (c == '.') c = '/';
    }
    return name;
}
}  // namespace

std::string JavaDescriptor(JavaType type, const std::string& className) {
    switch (type) {
        case JavaType::Void: return "V";
        case JavaType::Boolean: return "Z";
        case JavaType::Int: return "I";
        case JavaType::Long: return "J";
        case JavaType::Double: return "D";
        case JavaType::String: return "Ljava/lang/String;";
        case JavaType::Object: return "L" + Slashed(className) + ";";
    }
    return "V";
}

std::string JavaDescriptor(const JavaValue& value) {
    struct Visitor {
        // A null carries no class, so it counts as java.lang.Object.
        std::string operator()(const JavaNull&) const { return "Ljava/lang/Object;"; }
        std::string operator()(bool) const { return "Z"; }
        std::string operator()(int) const { return "I"; }
        std::string operator()(long long) const { return "J"; }
        std::string operator()(double) const { return "D"; }
        std::string operator()(const std::string&) const { return "Ljava/lang/String;"; }
        std::string operator()(const JavaObject& o) const { return "L" + Slashed(o.className) + ";"; }
    };
    return std::visit(Visitor{}, value);
}

// An int and a string with a Boolean result give "(ILjava/lang/String;)Z"; no arguments and Void
// give "()V". An Object result takes the default class, java/lang/Object.
std::string JavaMethodDescriptor(const JavaArgs& args, JavaType result) {
    std::string out = "(";
    for (const auto& a : args) out += JavaDescriptor(a);
    out += ")";
    out += JavaDescriptor(result);
    return out;
}

std::string JavaValueText(const JavaValue& value) {
    struct Visitor {
        std::string operator()(const JavaNull&) const { return "null"; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(int i) const { return std::to_string(i); }
        std::string operator()(long long l) const { return std::to_string(l); }
        std::string operator()(double d) const { return fmt::format("{}", d); }
        // The quotes keep the string "5" apart from the number 5 in a log.
        std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
        std::string operator()(const JavaObject& o) const { return o.className + "@" + std::to_string(o.id); }
    };
    return std::visit(Visitor{}, value);
}

}  // namespace platform
