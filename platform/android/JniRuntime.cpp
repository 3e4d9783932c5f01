/*
 * Answers the bridge's calls through JNI on a Java VM that is started once and kept for the rest
 * of the process. A call is checked against PluginContract, then Impl::Call opens a local frame,
 * looks up class and method, converts the arguments, turns a pending Java exception into
 * JavaCallError and converts the result. Java objects leave as ids into a table of global
 * references, emptied by Release or the destructor. In the other direction Java calls registered
 * native functions: messages go on to JavaBridge::SendMessage, while permission answers wait in a
 * locked queue for the engine's frame pump.
 */
#include "platform/android/JniRuntime.h"

#include <dlfcn.h>
#include <jni.h>

#include <cstdlib>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "platform/android/PluginContract.h"
#include "platform/core/Signal.h"
#include "platform/core/Utf8.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace platform {

namespace {

constexpr const char* kShellBridgeClass = "com/redizad/bridge/ShellBridge";
constexpr const char* kDeviceClass = "com/redizad/bridge/Device";
constexpr jint kJniVersion = JNI_VERSION_1_8;
// PushLocalFrame guarantees room for at least this many local references, which a call spends on
// its converted strings, its target and its result.
constexpr jint kLocalFrameSlots = 32;

// ---- Text: the shell's UTF-8 against Java's UTF-16 (JNI's own "modified UTF-8" differs for
// characters beyond the BMP and for NUL, so it is not used). Malformed input becomes U+FFFD.

std::u16string ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        // A length of 1 with a lead byte of 0x80 or above is a malformed byte: cp keeps U+FFFD and
        // the scan moves on by that one byte.
        const std::size_t length = detail::Utf8SequenceLength(text, at);
        const auto lead = static_cast<unsigned char>(text[at]);
        char32_t cp = 0xFFFD;
        if (length == 1) {
            if (lead < 0x80) cp = lead;
        } else {
            // The mask keeps the payload bits of the lead byte, and each following byte adds six
            // more. For E2 82 AC the length is 3 and the mask 0x0F, so cp goes 0x2, 0x82, 0x20AC,
            // the euro sign.
            cp = lead & (0xFF >> (length + 1));
            for (std::size_t i = 1; i < length; ++i) cp = (cp << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
            // Indexed by sequence length: the smallest code point that needs that many bytes. A
            // two-byte form that decodes to 0 lies below least[2] = 0x80, so it is overlong and
            // becomes U+FFFD, as do surrogates and values above 0x10FFFF.
            const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
            if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        }
        at += length;
        // Code points beyond the BMP take two UTF-16 units. U+1F600 less 0x10000 is 0xF600; its
        // upper part 0x3D gives D83D and its lower ten bits 0x200 give DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// Expects a code point that is not a surrogate and not above 0x10FFFF, which ToUtf8 ensures before
// calling. U+00E9 takes the two-byte branch: 0xE9 >> 6 is 3, giving C3, and 0xE9 & 0x3F is 0x29,
// giving A9.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string ToUtf8(const jchar* chars, jsize count) {
    std::string out;
    out.reserve(static_cast<std::size_t>(count));
    for (jsize i = 0; i < count; ++i) {
        char32_t cp = chars[i];
        // Joins a high and a low surrogate and skips the second unit: D83D DE00 gives 0x10000 +
        // 0xF400 + 0x200 = 0x1F600. The test of i + 1 comes first, so a high surrogate at the end
        // never reads past the buffer.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && chars[i + 1] >= 0xDC00 && chars[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (chars[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A surrogate without its partner has no UTF-8 form, so it is replaced instead of
            // being encoded as three invalid bytes.
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

// The Java string as UTF-8; nullopt when it is longer than `maxBytes` could hold (a UTF-16 unit takes at
// most three bytes, so anything above a third is checked after conversion).
std::optional<std::string> ReadString(JNIEnv* env, jstring text, std::size_t maxBytes) {
    // Null reads as an empty string here. A caller that must tell the two apart, as Impl::Result
    // does, has to test for null first.
    if (!text) return std::string();
    const jsize units = env->GetStringLength(text);
    if (units == 0) return std::string();
    // A UTF-16 unit yields at least one byte (a surrogate pair yields four for two units), so more
    // units than maxBytes can never fit. Testing this first avoids converting a huge string just
    // to refuse it.
    if (static_cast<std::size_t>(units) > maxBytes) return std::nullopt;
    // Between GetStringCritical and its release the thread must make no other JNI call and must
    // not block on another Java thread. ToUtf8 only computes and allocates native memory, so keep
    // logging and JNI work out of this stretch.
    const jchar* chars = env->GetStringCritical(text, nullptr);
    if (!chars) return std::nullopt;
    std::string out = ToUtf8(chars, units);
    env->ReleaseStringCritical(text, chars);
    if (out.size() > maxBytes) return std::nullopt;
    return out;
}

// A log-sized view of a Java string: cut, never refused.
std::string ReadLine(JNIEnv* env, jstring text) {
    if (!text) return "null";
    // Limits the units copied out of Java, then cuts the converted text again below, because a
    // unit can grow to three bytes. If the first cut splits a surrogate pair, its remaining half
    // becomes U+FFFD.
    const jsize units = std::min<jsize>(env->GetStringLength(text), JniRuntime::kMaxLineBytes);
    std::u16string chars(static_cast<std::size_t>(units), u'\0');
    env->GetStringRegion(text, 0, units, reinterpret_cast<jchar*>(chars.data()));
    std::string out = ToUtf8(reinterpret_cast<const jchar*>(chars.data()), units);
    return std::string(Utf8PrefixBytes(out, JniRuntime::kMaxLineBytes));
}

// FindClass wants slashes: "java.lang.System" becomes "java/lang/System". A name that has slashes
// already passes unchanged, so Impl::Class takes both spellings.
std::string Slashed(std::string name) {
    for (char& c : name) {
        if (c == '.') c = '/';
    }
    return name;
}

// ---- The process's VM -------------------------------------------------------------------------------

using CreateVm = jint (*)(JavaVM**, void**, void*);
using GetCreatedVms = jint (*)(JavaVM**, jsize, jsize*);

// State that belongs to the process and outlasts each JniRuntime. A non-null `vm` means the VM is
// running; `nativesRegistered` sits here because the registration belongs to the VM, so a later
// runtime must find it already done.
struct Vm {
    std::mutex mutex;
    JavaVM* vm = nullptr;
    std::string classPath;  // the one the VM was started with
    bool nativesRegistered = false;
};
Vm& TheVm() {
    static Vm* vm = new Vm();  // never destroyed: the VM outlives every static destructor
    return *vm;
}

// Detaches a thread this runtime attached when the thread ends.
struct Attachment {
    // Set only when Env attached the thread itself. On a thread that was attached before, such as
    // one Java started or the one that created the VM, it stays null and the thread is not
    // detached here.
    JavaVM* vm = nullptr;
    ~Attachment() {
        if (vm) vm->DetachCurrentThread();
    }
};
thread_local Attachment attachment;

// A JNIEnv is valid only on its own thread, so it is fetched for each use and never stored.
// Requires that EnsureVm has started the VM.
JNIEnv* Env() {
    JavaVM* vm = TheVm().vm;
    JNIEnv* env = nullptr;
    const jint rc = vm->GetEnv(reinterpret_cast<void**>(&env), kJniVersion);
    if (rc == JNI_OK) return env;
    if (rc == JNI_EDETACHED && vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) == JNI_OK) {
        attachment.vm = vm;
        return env;
    }
    throw JavaCallError("java.lang.IllegalStateException", "this thread cannot be attached to the Java VM");
}

// One call's local references, all dropped when it returns.
class LocalFrame final {
public:
    explicit LocalFrame(JNIEnv* env) : env(env) {
        // When the push fails the constructor throws, so the destructor does not run and no frame
        // is popped that was never pushed.
        if (env->PushLocalFrame(kLocalFrameSlots) != 0) {
            env->ExceptionClear();
            throw JavaCallError("java.lang.OutOfMemoryError", "no room for a local frame");
        }
    }
    // Passing nullptr carries no reference out of the frame. Whatever must outlive it has to be
    // converted or made global before, as Hold does.
    ~LocalFrame() { env->PopLocalFrame(nullptr); }
    LocalFrame(const LocalFrame&) = delete;
    LocalFrame& operator=(const LocalFrame&) = delete;

private:
    JNIEnv* env;
};

// The pending Java exception as a JavaCallError (class name and message), cleared; nothing pending: none.
void ThrowPending(JNIEnv* env) {
    jthrowable thrown = env->ExceptionOccurred();
    if (!thrown) return;
    // The exception has to be cleared before the look-ups below, since most JNI functions must not
    // be called while one is pending. `thrown` is a local reference and remains usable.
    env->ExceptionClear();
    std::string javaClass = "java.lang.Throwable";
    std::string message;
    jclass throwable = env->GetObjectClass(thrown);
    jclass classClass = env->FindClass("java/lang/Class");
    jmethodID getName = classClass ? env->GetMethodID(classClass, "getName", "()Ljava/lang/String;") : nullptr;
    if (getName) {
        auto name = static_cast<jstring>(env->CallObjectMethod(throwable, getName));
        if (!env->ExceptionCheck()) javaClass = ReadLine(env, name);
    }
    // getName or the look-up may itself have thrown. Clearing here lets the message still be read,
    // and the class name then stays "java.lang.Throwable".
    env->ExceptionClear();
    jclass base = env->FindClass("java/lang/Throwable");
    jmethodID getMessage = base ? env->GetMethodID(base, "getMessage", "()Ljava/lang/String;") : nullptr;
    if (getMessage) {
        auto text = static_cast<jstring>(env->CallObjectMethod(thrown, getMessage));
        if (!env->ExceptionCheck() && text) message = ReadLine(env, text);
    }
    env->ExceptionClear();
    throw JavaCallError(javaClass, message);
}

// ---- Native methods of ShellBridge --------------------------------------------------------------------

struct PermissionAnswer {
    std::string permission;
    // 0 is granted, 1 denied, 2 denied and not to be asked again; DeliverPermissionAnswers picks
    // the callback by this number.
    int status = 0;
};
// The native functions are static and get no runtime pointer, so answers go through this
// process-wide queue. The mutex is needed because Java may answer on a thread other than the one
// that delivers.
std::mutex answersMutex;
std::deque<PermissionAnswer> permissionAnswers;
// Bounds the queue while nobody drains it; answers beyond the limit are not queued.
constexpr std::size_t kMaxPendingAnswers = 1000;

void JNICALL NativeSendMessage(JNIEnv* env, jclass, jstring objectName, jstring method, jstring text) {
    auto object = ReadString(env, objectName, JniRuntime::kMaxNameBytes);
    auto receiver = ReadString(env, method, JniRuntime::kMaxNameBytes);
    auto body = ReadString(env, text, JniRuntime::kMaxTextBytes);
    // One oversized part drops the whole message, because a shortened object or method name could
    // reach a different receiver. Null strings arrive here as empty ones and pass.
    if (!object || !receiver || !body) {
        Log::Warning("SendMessage: a message from Java with a name or text beyond its limit is dropped");
        return;
    }
    JavaBridge::SendMessage(*object, *receiver, *body);
}

void JNICALL NativeLog(JNIEnv* env, jclass, jstring line) { Log::Info("[Java] " + ReadLine(env, line)); }

void JNICALL NativePermissionResult(JNIEnv* env, jclass, jstring permission, jint status) {
    auto name = ReadString(env, permission, JniRuntime::kMaxNameBytes);
    // The range is checked here because the delivery treats every number other than 0 and 1 as the
    // third case.
    if (!name || status < 0 || status > 2) {
        Log::Warning("RequestUserPermissions: an answer from Java that is not a permission's is dropped");
        return;
    }
    std::lock_guard lock(answersMutex);
    if (permissionAnswers.size() < kMaxPendingAnswers) permissionAnswers.push_back({*name, status});
}

// Has to run before Java code uses ShellBridge's native methods, which would otherwise fail with
// UnsatisfiedLinkError.
Status<> RegisterNatives(JNIEnv* env) {
    jclass bridge = env->FindClass(kShellBridgeClass);
    if (!bridge) {
        env->ExceptionClear();
        return Error{"the Java class path has no com.redizad.bridge.ShellBridge"};
    }
    // Each descriptor must agree with both the Java declaration and the C++ parameters after the
    // env and class. JNI checks the name and descriptor against the class but cannot check the
    // function pointer's type.
    const JNINativeMethod natives[] = {
        {const_cast<char*>("sendMessage"), const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"),
         reinterpret_cast<void*>(&NativeSendMessage)},
        {const_cast<char*>("log"), const_cast<char*>("(Ljava/lang/String;)V"), reinterpret_cast<void*>(&NativeLog)},
        {const_cast<char*>("permissionResult"), const_cast<char*>("(Ljava/lang/String;I)V"),
         reinterpret_cast<void*>(&NativePermissionResult)},
    };
    // The count has to follow the length of the table above.
    if (env->RegisterNatives(bridge, natives, 3) != 0) {
        env->ExceptionClear();
        return Error{"com.redizad.bridge.ShellBridge does not declare the shell's native methods"};
    }
    // Start calls this before it opens a LocalFrame, so no frame would drop the reference.
    env->DeleteLocalRef(bridge);
    return {};
}

// An empty JAVA_HOME counts as unset. With JAVA_HOME=/opt/jdk the result is
// /opt/jdk/lib/server/libjvm.so; whether that file exists shows only when EnsureVm loads it.
std::filesystem::path DefaultJvmLibrary() {
    if (const char* home = std::getenv("JAVA_HOME"); home && *home) {
        return std::filesystem::path(home) / "lib" / "server" / "libjvm.so";
    }
#ifdef REDIZAD_JVM_LIBRARY
    return REDIZAD_JVM_LIBRARY;
#else
    // A bare file name leaves the search to the dynamic loader's library path.
    return "libjvm.so";
#endif
}

// The caller holds vm.mutex, so two threads cannot both find the VM absent and create it.
Status<> EnsureVm(const JniRuntimeOptions& options) {
    Vm& vm = TheVm();
    std::string classPath;
    // Entries are joined with colons in their given order: a.jar and b.jar become "a.jar:b.jar".
    for (const auto& entry : options.classPath) classPath += (classPath.empty() ? "" : ":") + entry.string();
    if (vm.vm) {
        // The class path is fixed when the VM starts, so a different one is refused rather than
        // ignored. The texts are compared, so the same entries in another order count as
        // different.
        if (classPath != vm.classPath) {
            return Error{"the Java VM of this process runs with the class path " + vm.classPath + ", not " + classPath};
        }
        return {};
    }
    const std::filesystem::path library = options.jvmLibrary.empty() ? DefaultJvmLibrary() : options.jvmLibrary;
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle) return Error{"cannot load the Java VM library " + library.string() + ": " + dlerror()};
    auto created = reinterpret_cast<GetCreatedVms>(dlsym(handle, "JNI_GetCreatedJavaVMs"));
    auto create = reinterpret_cast<CreateVm>(dlsym(handle, "JNI_CreateJavaVM"));
    if (!created || !create) return Error{library.string() + " is not a Java VM library"};
    JavaVM* existing = nullptr;
    jsize count = 0;
    // vm.vm is null at this point, so a VM found here was not started through this function and
    // its class path and options are unknown. HotSpot allows only one VM per process, so creating
    // another is not attempted.
    if (created(&existing, 1, &count) == JNI_OK && count > 0) {
        return Error{"a Java VM runs in this process already, started by someone else"};
    }
    std::vector<std::string> texts = {"-Djava.class.path=" + classPath, JniRuntime::kMaxHeap,
                                      // The host keeps its own signals (SIGTERM, SIGINT) to itself.
                                      "-Xrs", "-XX:+UseSerialGC", "-XX:TieredStopAtLevel=1"};
    for (const auto& [key, value] : options.properties) texts.push_back("-D" + key + "=" + value);
    // Taken only after `texts` is complete: each option points into a string of that vector, and a
    // later push_back could move the strings and leave the pointers dangling. `texts` also has to
    // live until the create call returns.
    std::vector<JavaVMOption> vmOptions(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) vmOptions[i].optionString = texts[i].data();
    JavaVMInitArgs args{};
    args.version = kJniVersion;
    args.nOptions = static_cast<jint>(vmOptions.size());
    args.options = vmOptions.data();
    // An option the VM does not know makes the start fail instead of being silently skipped.
    args.ignoreUnrecognized = JNI_FALSE;
    JNIEnv* env = nullptr;
    const jint rc = create(&vm.vm, reinterpret_cast<void**>(&env), &args);
    if (rc != JNI_OK) {
        // The create call receives &vm.vm directly, so the pointer is reset on failure; a leftover
        // value would make the next EnsureVm believe that a VM is running.
        vm.vm = nullptr;
        return Error{"JNI_CreateJavaVM failed with code " + std::to_string(rc)};
    }
    vm.classPath = classPath;
    return {};
}

}  // namespace

// ---- The runtime ----------------------------------------------------------------------------------------

struct JniRuntime::Impl {
    mutable std::mutex mutex;  // objects and classes; calls may come from attached threads
    std::unordered_map<std::uint64_t, jobject> objects;
    std::unordered_map<std::string, jclass> classes;
    std::uint64_t nextId = 0;
    JavaObject activity;
    std::map<std::string, std::weak_ptr<PermissionCallbacks>> askers;  // main thread only
    Subscription pump;

    // Finds a class once and caches it as a global reference, since the local one ends with its
    // frame. The cache keeps the spelling it was given as key, and the references stay until the
    // destructor, so callers must not delete them.
    jclass Class(JNIEnv* env, const std::string& dotted) {
        std::lock_guard lock(mutex);
        if (auto it = classes.find(dotted); it != classes.end()) return it->second;
        jclass local = env->FindClass(Slashed(dotted).c_str());
        if (!local) {
            env->ExceptionClear();
            throw JavaCallError("java.lang.NoClassDefFoundError", Slashed(dotted));
        }
        auto global = static_cast<jclass>(env->NewGlobalRef(local));
        env->DeleteLocalRef(local);
        classes[dotted] = global;
        return global;
    }

    // A local reference (in the caller's frame) to a held object: it stays valid for the call even when
    // another thread releases the object meanwhile, which deletes only the global reference.
    jobject Object(JNIEnv* env, const JavaObject& object) const {
        std::lock_guard lock(mutex);
        // The look-up and the new local reference share one lock, so Release cannot erase and
        // delete the global reference between them.
        return env->NewLocalRef(Global(object));
    }
    // Fails for an object that is not (or no longer) held.
    void CheckHeld(const JavaObject& object) const {
        std::lock_guard lock(mutex);
        Global(object);
    }
    // The caller must hold `mutex`, which is not recursive; locking it again here would deadlock.
    jobject Global(const JavaObject& object) const {
        auto it = objects.find(object.id);
        if (object.id == 0 || it == objects.end()) {
            throw JavaCallError("java.lang.IllegalStateException", "stale object reference " + JavaValueText(object));
        }
        return it->second;
    }

    // Keeps `local` as a global reference; null stays JavaNull.
    JavaValue Hold(JNIEnv* env, jobject local, const std::string& className) {
        if (!local) return JavaNull{};
        std::lock_guard lock(mutex);
        // The limit turns a caller that never releases its objects into a clear error. Nothing has
        // been stored yet at this point, and the local reference goes with the caller's frame.
        if (objects.size() >= kMaxLiveObjects) {
            throw JavaCallError("java.lang.IllegalStateException",
                                "the shell holds " + std::to_string(kMaxLiveObjects) + " Java objects already");
        }
        // Counting starts at 1, which keeps 0 free for null, and ids are not reused. A released
        // reference therefore fails as stale instead of reaching an object held later.
        JavaObject out{className, ++nextId};
        objects[out.id] = env->NewGlobalRef(local);
        return out;
    }

    // Relies on PluginContract::Accepts having matched the arguments with the declared parameters;
    // the loop indexes both lists by the same position. The references it creates live in the
    // caller's LocalFrame.
    std::vector<jvalue> Arguments(JNIEnv* env, const JavaMethodDeclaration& declared, const JavaArgs& args) const {
        std::vector<jvalue> out(args.size());
        for (std::size_t i = 0; i < args.size(); ++i) {
            const JavaValue& a = args[i];
            switch (declared.params[i]) {
                case JavaParam::Boolean: out[i].z = std::get<bool>(a) ? JNI_TRUE : JNI_FALSE; break;
                case JavaParam::Int: out[i].i = std::get<int>(a); break;
                case JavaParam::Double: out[i].d = std::get<double>(a); break;
                case JavaParam::String: {
                    const auto* text = std::get_if<std::string>(&a);
                    // A value in a string position that holds no text is passed to Java as null.
                    if (!text) {
                        out[i].l = nullptr;
                        break;
                    }
                    // The limit is counted in UTF-8 bytes, before the conversion to UTF-16
                    // allocates more memory.
                    if (text->size() > kMaxTextBytes) {
                        throw JavaCallError("java.lang.IllegalArgumentException",
                                            declared.method + ": an argument of " + std::to_string(text->size()) + " bytes");
                    }
                    const std::u16string units = ToUtf16(*text);
                    out[i].l = env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
                    // NewString reports lack of memory through a pending exception, which must be
                    // raised before the next argument makes another JNI call.
                    ThrowPending(env);
                    break;
                }
                case JavaParam::Activity:
                case JavaParam::Context: out[i].l = Object(env, std::get<JavaObject>(a)); break;
            }
        }
        return out;
    }

    // Has to run inside the frame of the call, while value.l is still a valid local reference.
    // Strings are copied out; objects become global references through Hold, and the receiver has
    // to release them.
    JavaValue Result(JNIEnv* env, const JavaMethodDeclaration& declared, jvalue value) {
        switch (declared.result) {
            case JavaType::Void: return JavaNull{};
            case JavaType::Boolean: return value.z == JNI_TRUE;
            case JavaType::Int: return static_cast<int>(value.i);
            case JavaType::Long: return static_cast<long long>(value.j);
            case JavaType::Double: return static_cast<double>(value.d);
            case JavaType::String: {
                if (!value.l) return JavaNull{};
                auto text = ReadString(env, static_cast<jstring>(value.l), kMaxTextBytes);
                if (!text) {
                    throw JavaCallError("java.lang.IllegalStateException",
                                        declared.method + " returned a text beyond " + std::to_string(kMaxTextBytes) + " bytes");
                }
                return *text;
            }
            case JavaType::Object: return Hold(env, value.l, declared.resultClass);
        }
        return JavaNull{};
    }

    // One declared method, called on `target` (nullptr: the static form).
    JavaValue Call(const JavaMethodDeclaration& declared, const JavaObject* target, const JavaArgs& args) {
        JNIEnv* env = Env();
        LocalFrame frame(env);
        jclass cls = Class(env, declared.className);
        // The descriptor comes from the declaration, not from the values passed, so a null
        // argument still selects the method by its declared type.
        const std::string descriptor = PluginContract::Descriptor(declared);
        jmethodID id = target ? env->GetMethodID(cls, declared.method.c_str(), descriptor.c_str())
                              : env->GetStaticMethodID(cls, declared.method.c_str(), descriptor.c_str());
        // A failed look-up leaves a Java exception pending. It is cleared so that the next JNI
        // call on this thread starts clean, and the error is raised in the contract's wording
        // instead.
        if (!id) {
            env->ExceptionClear();
            throw JavaCallError("java.lang.NoSuchMethodError",
                                PluginContract::NoSuchMethodText(declared.className, declared.method, descriptor, !target));
        }
        std::vector<jvalue> values = Arguments(env, declared, args);
        const jvalue* a = values.data();
        jobject self = target ? Object(env, *target) : nullptr;
        jvalue result{};
        // JNI has a separate function for each result type, and each fills its own member of the
        // union; Result reads the same member because it switches on the same declared type.
        switch (declared.result) {
            case JavaType::Void:
                target ? env->CallVoidMethodA(self, id, a) : env->CallStaticVoidMethodA(cls, id, a);
                break;
            case JavaType::Boolean:
                result.z = target ? env->CallBooleanMethodA(self, id, a) : env->CallStaticBooleanMethodA(cls, id, a);
                break;
            case JavaType::Int:
                result.i = target ? env->CallIntMethodA(self, id, a) : env->CallStaticIntMethodA(cls, id, a);
                break;
            case JavaType::Long:
                result.j = target ? env->CallLongMethodA(self, id, a) : env->CallStaticLongMethodA(cls, id, a);
                break;
            case JavaType::Double:
                result.d = target ? env->CallDoubleMethodA(self, id, a) : env->CallStaticDoubleMethodA(cls, id, a);
                break;
            case JavaType::String:
            case JavaType::Object:
                result.l = target ? env->CallObjectMethodA(self, id, a) : env->CallStaticObjectMethodA(cls, id, a);
                break;
        }
        // Must come before Result: after a Java exception the returned value is undefined, and
        // Hold or ReadString would work on garbage.
        ThrowPending(env);
        return Result(env, declared, result);
    }

    // A call of the bridge's own Java side (not the plug-in's): class, method and descriptor given.
    jvalue Internal(JNIEnv* env, const char* className, const char* method, const char* descriptor,
                    const std::vector<jvalue>& args, char result) {
        // `result` is 'Z' for boolean, 'L' for a reference and otherwise void, and it has to agree
        // with the end of `descriptor`. A returned reference is local, so the caller needs an open
        // LocalFrame and must use or hold it before that closes.
        jclass cls = Class(env, className);
        jmethodID id = env->GetStaticMethodID(cls, method, descriptor);
        if (!id) {
            env->ExceptionClear();
            throw JavaCallError("java.lang.NoSuchMethodError",
                                PluginContract::NoSuchMethodText(className, method, descriptor, true));
        }
        jvalue out{};
        switch (result) {
            case 'Z': out.z = env->CallStaticBooleanMethodA(cls, id, args.data()); break;
            case 'L': out.l = env->CallStaticObjectMethodA(cls, id, args.data()); break;
            default: env->CallStaticVoidMethodA(cls, id, args.data()); break;
        }
        ThrowPending(env);
        return out;
    }

    jstring NewString(JNIEnv* env, std::string_view text) {
        const std::u16string units = ToUtf16(text);
        jstring out = env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
        ThrowPending(env);
        return out;
    }
};

bool JniRuntime::Built() { return true; }

JniRuntime::JniRuntime(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}

Result<std::unique_ptr<JniRuntime>> JniRuntime::Start(const JniRuntimeOptions& options) {
    Vm& vm = TheVm();
    std::lock_guard lock(vm.mutex);
    // Held under vm.mutex, this either creates the VM or accepts the running one, so runtimes can
    // be started one after another in the same process.
    if (auto started = EnsureVm(options); !started) return started.error();
    std::unique_ptr<JniRuntime> runtime(new JniRuntime(std::make_unique<Impl>()));
    try {
        JNIEnv* env = Env();
        // Done once per VM, and before currentActivity below runs code of ShellBridge.
        if (!vm.nativesRegistered) {
            if (auto registered = RegisterNatives(env); !registered) return registered.error();
            vm.nativesRegistered = true;
        }
        LocalFrame frame(env);
        // The -D options count only when the VM is created. Setting the properties again here
        // gives a VM that was already running the values of this start; properties from an earlier
        // start that are not named now keep their old value.
        for (const auto& [key, value] : options.properties) {
            runtime->impl->Internal(env, "java.lang.System", "setProperty",
                                    "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;",
                                    {jvalue{.l = runtime->impl->NewString(env, key)},
                                     jvalue{.l = runtime->impl->NewString(env, value)}},
                                    'L');
        }
        jvalue activity = runtime->impl->Internal(env, kShellBridgeClass, "currentActivity",
                                                  "()Landroid/app/Activity;", {}, 'L');
        JavaValue held = runtime->impl->Hold(env, activity.l, kActivityClass);
        // A null activity comes back from Hold as JavaNull. Returning here destroys `runtime`,
        // whose destructor frees the references gathered so far.
        if (!std::holds_alternative<JavaObject>(held)) return Error{"the Java side has no current activity"};
        runtime->impl->activity = std::get<JavaObject>(held);
    } catch (const JavaCallError& e) {
        return Error{std::string("the Java side does not start: ") + e.what()};
    }
    {
        std::lock_guard answers(answersMutex);
        // The queue belongs to the process, so answers meant for an earlier runtime could still be
        // in it.
        permissionAnswers.clear();
    }
    // Installed only after every step that can fail, so the bridge never points to a half-started
    // runtime.
    JavaBridge::Install(runtime.get());
    if (Engine* engine = Engine::Current()) {
        // The pump captures a raw pointer, which is why the destructor resets it first. Without a
        // current engine no pump is added, and answers are then not delivered by frames.
        runtime->impl->pump = engine->AddFramePump([r = runtime.get()] { r->DeliverPermissionAnswers(); });
    }
    return runtime;
}

JniRuntime::~JniRuntime() {
    impl->pump.Reset();
    // A runtime installed later stays in place; only this one's own installation is undone.
    if (JavaBridge::Runtime() == this) JavaBridge::Install(nullptr);
    try {
        JNIEnv* env = Env();
        std::lock_guard lock(impl->mutex);
        for (auto& [id, object] : impl->objects) env->DeleteGlobalRef(object);
        for (auto& [name, cls] : impl->classes) env->DeleteGlobalRef(cls);
    } catch (const JavaCallError&) {
        // A thread that cannot attach cannot release either; the VM reclaims them when the process ends.
    }
}

JavaValue JniRuntime::CallStatic(const std::string& className, const std::string& method, const JavaArgs& args,
                                 JavaType result) {
    const JavaMethodDeclaration* declared = PluginContract::Find(className, method, true);
    // Java does not check a jvalue array against the method's parameters, so a mismatch has to be
    // caught here, before JNI reads the wrong union member.
    if (!declared || !PluginContract::Accepts(*declared, args, result)) {
        throw JavaCallError("java.lang.NoSuchMethodError",
                            PluginContract::NoSuchMethodText(className, method, JavaMethodDescriptor(args, result), true));
    }
    return impl->Call(*declared, nullptr, args);
}

JavaObject JniRuntime::NewObject(const std::string& className, const JavaArgs& args) {
    // Only constructors without arguments are supported, and only for classes the contract lists
    // as constructible.
    if (!PluginContract::Constructible(className) || !args.empty()) {
        throw JavaCallError("java.lang.NoSuchMethodError",
                            "no constructor with signature='" + JavaMethodDescriptor(args, JavaType::Void) +
                                "' in class " + JavaDescriptor(JavaType::Object, className));
    }
    JNIEnv* env = Env();
    LocalFrame frame(env);
    jclass cls = impl->Class(env, className);
    jmethodID constructor = env->GetMethodID(cls, "<init>", "()V");
    if (!constructor) {
        env->ExceptionClear();
        throw JavaCallError("java.lang.NoSuchMethodError",
                            "no constructor with signature='()V' in class " + JavaDescriptor(JavaType::Object, className));
    }
    jobject made = env->NewObject(cls, constructor);
    // A null `made` comes with a pending exception, so after this line Hold returns a JavaObject
    // and the std::get cannot fail.
    ThrowPending(env);
    return std::get<JavaObject>(impl->Hold(env, made, className));
}

JavaValue JniRuntime::CallInstance(const JavaObject& target, const std::string& method, const JavaArgs& args,
                                   JavaType result) {
    impl->CheckHeld(target);  // a stale reference fails before the look-up
    const JavaMethodDeclaration* declared = PluginContract::Find(target.className, method, false);
    if (!declared || !PluginContract::Accepts(*declared, args, result)) {
        throw JavaCallError("java.lang.NoSuchMethodError",
                            PluginContract::NoSuchMethodText(target.className, method,
                                                             JavaMethodDescriptor(args, result), false));
    }
    return impl->Call(*declared, &target, args);
}

JavaValue JniRuntime::GetField(const JavaObject& target, const std::string& field, JavaType type) {
    const JavaFieldDeclaration* declared = PluginContract::FindField(target.className, field);
    // Only int fields can be read; a declared field of another type is reported as missing too.
    // This test precedes the look-up of the target, so an unknown field on a stale object reports
    // the field.
    if (!declared || declared->type != type || type != JavaType::Int) {
        throw JavaCallError("java.lang.NoSuchFieldError", "no field with name='" + field + "' in class " +
                                                              JavaDescriptor(JavaType::Object, target.className));
    }
    JNIEnv* env = Env();
    LocalFrame frame(env);
    jobject self = impl->Object(env, target);
    jclass cls = impl->Class(env, declared->className);
    jfieldID id = env->GetFieldID(cls, field.c_str(), "I");
    if (!id) {
        env->ExceptionClear();
        throw JavaCallError("java.lang.NoSuchFieldError", "no field with name='" + field + "' signature='I' in class " +
                                                              JavaDescriptor(JavaType::Object, target.className));
    }
    const jint value = env->GetIntField(self, id);
    ThrowPending(env);
    return static_cast<int>(value);
}

JavaObject JniRuntime::CurrentActivity() { return impl->activity; }

void JniRuntime::Release(const JavaObject& object) {
    // The permission calls use the activity for as long as the runtime lives, so releasing it is
    // ignored.
    if (object == impl->activity) return;
    jobject global = nullptr;
    {
        std::lock_guard lock(impl->mutex);
        auto it = impl->objects.find(object.id);
        // An unknown or already released id is ignored, so a second release does nothing. Erasing
        // under the lock lets just one caller obtain the global reference and delete it.
        if (it == impl->objects.end()) return;
        global = it->second;
        impl->objects.erase(it);
    }
    Env()->DeleteGlobalRef(global);
}

std::size_t JniRuntime::LiveObjects() const {
    std::lock_guard lock(impl->mutex);
    // Counts the activity as well, which Start put into the table.
    return impl->objects.size();
}

bool JniRuntime::HasUserAuthorizedPermission(const std::string& permission) {
    try {
        JNIEnv* env = Env();
        LocalFrame frame(env);
        const jvalue answer = impl->Internal(env, kShellBridgeClass, "hasPermission",
                                             "(Landroid/app/Activity;Ljava/lang/String;)Z",
                                             {jvalue{.l = impl->Object(env, impl->activity)}, jvalue{.l = impl->NewString(env, permission)}},
                                             'Z');
        return answer.z == JNI_TRUE;
    } catch (const JavaCallError& e) {
        // A failing Java side is logged and counts as not granted, so callers need no handling for
        // JavaCallError here.
        Log::Error(std::string("HasUserAuthorizedPermission failed: ") + e.what());
        return false;
    }
}

void JniRuntime::RequestUserPermissions(const std::vector<std::string>& permissions,
                                        std::weak_ptr<PermissionCallbacks> callbacks) {
    // One holder is kept per permission: a second request for the same permission replaces the
    // first, and later answers go to the newest holder only. The weak pointer does not keep a
    // component's callbacks alive.
    for (const auto& p : permissions) impl->askers[p] = callbacks;
    try {
        JNIEnv* env = Env();
        LocalFrame frame(env);
        jclass stringClass = impl->Class(env, "java.lang.String");
        // The array and its strings are local references, so they must be created after the
        // LocalFrame and handed to Java before it closes.
        auto array = env->NewObjectArray(static_cast<jsize>(permissions.size()), stringClass, nullptr);
        ThrowPending(env);
        for (std::size_t i = 0; i < permissions.size(); ++i) {
            env->SetObjectArrayElement(array, static_cast<jsize>(i), impl->NewString(env, permissions[i]));
        }
        impl->Internal(env, kShellBridgeClass, "requestPermissions", "(Landroid/app/Activity;[Ljava/lang/String;)V",
                       {jvalue{.l = impl->Object(env, impl->activity)}, jvalue{.l = array}}, 'V');
    } catch (const JavaCallError& e) {
        Log::Error(std::string("RequestUserPermissions failed: ") + e.what());
    }
}

void JniRuntime::DeliverPermissionAnswers() {
    std::deque<PermissionAnswer> batch;
    {
        std::lock_guard lock(answersMutex);
        // Swapping empties the queue in one step, so the callbacks run without the lock. A
        // callback may therefore ask for another permission, and an answer that arrives meanwhile
        // waits for the next delivery.
        batch.swap(permissionAnswers);
    }
    for (const auto& answer : batch) {
        auto it = impl->askers.find(answer.permission);
        if (it == impl->askers.end()) continue;
        // The shared pointer keeps the callbacks alive while one of them runs, even if that
        // callback destroys the component that owns them. A holder that is already gone loses its
        // answer.
        auto holder = it->second.lock();
        if (!holder) continue;
        // With status 1, for example, onDenied is chosen; an event left unset is skipped.
        const auto& event = answer.status == 0 ? holder->onGranted
                            : answer.status == 1 ? holder->onDenied
                                                 : holder->onDeniedAndDontAskAgain;
        if (event) event(answer.permission);
    }
}

void JniRuntime::PostFromJava(const std::string& objectName, const std::string& method, const std::string& text) {
    // A missing Java method or an exception thrown by it reaches the caller as JavaCallError,
    // unlike in the permission calls, which log it.
    JNIEnv* env = Env();
    LocalFrame frame(env);
    impl->Internal(env, kDeviceClass, "postFromJavaThread", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
                   {jvalue{.l = impl->NewString(env, objectName)}, jvalue{.l = impl->NewString(env, method)},
                    jvalue{.l = impl->NewString(env, text)}},
                   'V');
}

}  // namespace platform
