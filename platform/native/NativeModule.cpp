/*
 * Turns library bytes into callable types and methods. LoadFromBytes() writes a temporary file,
 * maps it with dlopen, hands the library's entry function a host table and validates the type
 * table it returns. The Invoke functions then look up names in that table, check the argument kind
 * and count, and run the method on a short-lived instance. One heap-allocated Impl ties this
 * together: it owns the library handle and is the context pointer through which the module's
 * callbacks find their host.
 */
#include "platform/native/NativeModule.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/native/NativeModuleAbi.h"

namespace platform {

namespace {

std::atomic<std::uint64_t> loadAttempts{0};

Error Fail(std::string what) { return Error{"NativeModule: " + std::move(what)}; }

// Reads errno, so it must run before another library call can overwrite the value.
std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A name that is set, NUL-terminated within the limit and not empty.
bool ValidName(const char* name) {
    if (!name) return false;
    // Reads at most one byte past the limit, so an unterminated name cannot run on: 256 characters
    // pass, while 257 or more return 257 and are refused.
    const std::size_t length = strnlen(name, NativeModule::kMaxNameLength + 1);
    return length > 0 && length <= NativeModule::kMaxNameLength;
}

struct LibraryCloser {
    void operator()(void* library) const {
        if (library) dlclose(library);
    }
};

// Writes the bytes to a new file only this user can read; returns its path.
Result<std::filesystem::path> WritePrivateFile(std::span<const std::uint8_t> bytes, const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return Fail("cannot create " + folder.string() + ": " + ec.message());
    ::chmod(folder.c_str(), 0700);
    std::string pattern = (folder / "module-XXXXXX.so").string();
    // mkstemps overwrites the six X characters in place, so it needs a writable, NUL-terminated
    // buffer. Its second argument, 3, is the length of the ".so" suffix to keep.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemps(name.data(), 3);  // mode 0600, created exclusively
    if (fd < 0) return Fail(Errno(("cannot create a file in " + folder.string()).c_str()));
    const std::filesystem::path path(name.data());
    std::size_t written = 0;
    // write may accept only part of the data, so the loop continues from the count reached. An
    // interrupted call is repeated; a result of 0 counts as a failure, which rules out an endless
    // loop.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The message is built first because close and remove may change errno.
            const std::string reason = Errno("cannot write the module file");
            ::close(fd);
            std::filesystem::remove(path, ec);
            return Fail(reason);
        }
        written += static_cast<std::size_t>(n);
    }
    // A delayed write error can surface only at close, so a failure here discards the file as
    // well.
    if (::close(fd) != 0) {
        const std::string reason = Errno("cannot write the module file");
        std::filesystem::remove(path, ec);
        return Fail(reason);
    }
    return path;
}

}  // namespace

// Must stay at one address, since host.context points back to it; moving the owning unique_ptr
// does not move it. Members are destroyed in reverse order, so the library is unloaded while calls
// and host still exist for any code it runs on the way out. table points to data supplied by the
// module and must not be used after unloading.
struct NativeModule::Impl {
    NativeHostCalls calls;
    RzNativeHost host{};
    std::unique_ptr<void, LibraryCloser> library;
    const RzNativeModuleTable* table = nullptr;

    static void Log(void* context, int level, const char* text) {
        auto* self = static_cast<Impl*>(context);
        if (!self->calls.log || !text) return;
        // Out-of-range levels are clamped, so -3 becomes 0 and 7 becomes 2. At most 64 KiB of text
        // is read, and the view is only good during this call.
        self->calls.log(level < 0 ? 0 : (level > 2 ? 2 : level), std::string_view(text, strnlen(text, 64 * 1024)));
    }
    static long ObjectName(void* context, const void* object, char* out, size_t outSize) {
        auto* self = static_cast<Impl*>(context);
        if (!self->calls.objectName) return -1;
        // The handle is never dereferenced: its pointer value is the object id that
        // InvokeWithObject() put there.
        const auto id = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(object));
        const std::optional<std::string> name = self->calls.objectName(id);
        if (!name) return -1;
        if (out && outSize > 0) {
            const std::size_t n = std::min(name->size(), outSize - 1);
            std::memcpy(out, name->data(), n);
            out[n] = '\0';
        }
        // The full length is returned even when the copy was cut. "Player" with outSize 4 stores
        // "Pla" and returns 6, so a result of outSize or more tells the module that its buffer was
        // too small.
        return static_cast<long>(name->size());
    }

    // FindType(), FindMethod() and Invoke() use the table's pointers without testing them, so they
    // depend on this check having passed. The version comes first because the other fields only
    // have a known layout when it matches; each count is bounded before its list is walked.
    Status<> CheckTable() const {
        if (!table) return Fail("the module's entry returned no table");
        if (table->abiVersion != RZ_NATIVE_ABI_VERSION) {
            return Fail("the module speaks interface version " + std::to_string(table->abiVersion) + ", not " +
                        std::to_string(RZ_NATIVE_ABI_VERSION));
        }
        if (table->typeCount > kMaxTypes) return Fail("the module lists more than " + std::to_string(kMaxTypes) + " types");
        if (table->typeCount > 0 && !table->types) return Fail("the module's type list is missing");
        for (std::uint32_t i = 0; i < table->typeCount; ++i) {
            const RzNativeType& type = table->types[i];
            if (!ValidName(type.name)) return Fail("type " + std::to_string(i) + " has no valid name");
            const std::string typeName = type.name;
            if (!type.create || !type.destroy) return Fail("type " + typeName + " has no factory or destructor");
            if (type.methodCount > kMaxMethodsPerType) return Fail("type " + typeName + " lists too many methods");
            if (type.methodCount > 0 && !type.methods) return Fail("type " + typeName + " has no method list");
            // Compares only with earlier types, whose names have already passed ValidName(), so
            // strcmp is sure to find an end. Repeated method names are let through here and
            // refused by FindMethod() on use.
            for (std::uint32_t j = 0; j < i; ++j) {
                if (std::strcmp(table->types[j].name, type.name) == 0) return Fail("two types named " + typeName);
            }
            for (std::uint32_t m = 0; m < type.methodCount; ++m) {
                const RzNativeMethod& method = type.methods[m];
                if (!ValidName(method.name) || !method.call) return Fail("type " + typeName + " has a malformed method");
                // A method without arguments is declared as texts with a count of 0.
                const bool texts = method.argKind == RZ_NATIVE_ARGS_TEXTS && method.argCount <= kMaxTextArguments;
                const bool object = method.argKind == RZ_NATIVE_ARGS_SCENE_OBJECT && method.argCount == 1;
                if (!texts && !object) {
                    return Fail("method " + typeName + "." + method.name + " declares arguments the host cannot pass");
                }
            }
        }
        return {};
    }

    Result<const RzNativeType*> FindType(std::string_view name) const {
        for (std::uint32_t i = 0; i < table->typeCount; ++i) {
            if (name == table->types[i].name) return &table->types[i];
        }
        return Fail("no type " + std::string(name) + " in the module");
    }

    // Scans the whole list instead of stopping at the first match, so that a shared name becomes
    // an error and not an arbitrary choice.
    Result<const RzNativeMethod*> FindMethod(const RzNativeType& type, std::string_view name) const {
        const RzNativeMethod* found = nullptr;
        for (std::uint32_t m = 0; m < type.methodCount; ++m) {
            if (name != type.methods[m].name) continue;
            if (found) return Fail("more than one method " + std::string(type.name) + "." + std::string(name));
            found = &type.methods[m];
        }
        if (!found) return Fail("no method " + std::string(type.name) + "." + std::string(name));
        return found;
    }

    Status<> Invoke(std::string_view typeName, std::string_view methodName, std::uint32_t kind,
                    const std::vector<const void*>& args) {
        auto type = FindType(typeName);
        if (!type) return type.error();
        auto method = FindMethod(**type, methodName);
        if (!method) return method.error();
        const RzNativeMethod& m = **method;
        // The module receives bare pointers with neither type nor count, so a mismatch has to be
        // stopped here. Passing three texts to a method that declares two gives "takes 2 texts,
        // not 3 texts".
        if (m.argKind != kind || m.argCount != args.size()) {
            const std::string wanted = m.argKind == RZ_NATIVE_ARGS_SCENE_OBJECT ? "a scene object"
                                                                                : std::to_string(m.argCount) + " texts";
            return Fail("method " + std::string(typeName) + "." + std::string(methodName) + " takes " + wanted + ", not " +
                        (kind == RZ_NATIVE_ARGS_SCENE_OBJECT ? std::string("a scene object")
                                                             : std::to_string(args.size()) + " texts"));
        }
        // Created only after the checks above, so a refused call runs no module code.
        void* instance = (*type)->create();
        if (!instance) return Fail("the factory of " + std::string(typeName) + " failed");
        // The status is kept and examined after destroy, so the instance is released when the
        // method fails too.
        const int status = m.call(instance, args.empty() ? nullptr : args.data());
        (*type)->destroy(instance);
        if (status != 0) {
            return Fail(std::string(typeName) + "." + std::string(methodName) + " failed (status " + std::to_string(status) + ")");
        }
        return {};
    }
};

NativeModule::NativeModule(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}

// Defined here because the header only declares Impl, and unique_ptr needs the complete type to
// delete it.
NativeModule::~NativeModule() = default;

std::uint64_t NativeModule::LoadAttempts() { return loadAttempts.load(); }

Result<std::shared_ptr<NativeModule>> NativeModule::LoadFromBytes(std::span<const std::uint8_t> bytes,
                                                                  const std::filesystem::path& folder,
                                                                  NativeHostCalls host) {
    if (bytes.empty()) return Fail("the module is empty");
    if (bytes.size() > kMaxModuleBytes) return Fail("the module is larger than " + std::to_string(kMaxModuleBytes >> 20) + " MiB");
    auto file = WritePrivateFile(bytes, folder);
    if (!file) return file.error();

    auto impl = std::make_unique<Impl>();
    impl->calls = std::move(host);
    impl->host.abiVersion = RZ_NATIVE_ABI_VERSION;
    impl->host.context = impl.get();
    impl->host.log = &Impl::Log;
    impl->host.objectName = &Impl::ObjectName;

    // Counted just before dlopen: input refused for its size, or a file that could not be written,
    // does not count.
    loadAttempts.fetch_add(1);
    // Clears any older error, so the message read after a failure belongs to this load.
    dlerror();
    // RTLD_NOW resolves function symbols at once, so a missing one fails here and not in a later
    // call. RTLD_LOCAL keeps the module's symbols out of the lookup for libraries loaded later.
    impl->library.reset(dlopen(file->c_str(), RTLD_NOW | RTLD_LOCAL));
    // The mapping keeps the code; the file is not needed any more.
    std::error_code ec;
    std::filesystem::remove(*file, ec);
    if (!impl->library) {
        const char* reason = dlerror();
        return Fail(std::string("not a loadable library: ") + (reason ? reason : "unknown reason"));
    }
    dlerror();
    void* entry = dlsym(impl->library.get(), RZ_NATIVE_ENTRY_SYMBOL);
    if (!entry) return Fail(std::string("the library exports no ") + RZ_NATIVE_ENTRY_SYMBOL);
    const auto fn = reinterpret_cast<RzNativeEntryFn>(entry);
    // The host table must be complete by now, as the entry function may already call back through
    // it.
    impl->table = fn(&impl->host);
    // Returning the error destroys impl and thereby unloads the library; the message holds its own
    // copies of the names.
    if (auto checked = impl->CheckTable(); !checked) return checked.error();
    return std::shared_ptr<NativeModule>(new NativeModule(std::move(impl)));
}

bool NativeModule::HasType(std::string_view type) const { return impl->FindType(type).has_value(); }

Status<> NativeModule::InvokeWithTexts(std::string_view type, std::string_view method, std::span<const std::string> texts) {
    std::vector<const void*> args;
    args.reserve(texts.size());
    // The pointers borrow from texts and are meant for this call only. A text with an embedded NUL
    // appears to the module to end there.
    for (const std::string& text : texts) args.push_back(text.c_str());
    return impl->Invoke(type, method, RZ_NATIVE_ARGS_TEXTS, args);
}

Status<> NativeModule::InvokeWithObject(std::string_view type, std::string_view method, std::uint64_t objectId) {
    // The id travels as the pointer value itself: id 42 becomes address 0x2A, which ObjectName()
    // turns back into 42.
    const std::vector<const void*> args{reinterpret_cast<const void*>(static_cast<std::uintptr_t>(objectId))};
    return impl->Invoke(type, method, RZ_NATIVE_ARGS_SCENE_OBJECT, args);
}

}  // namespace platform
