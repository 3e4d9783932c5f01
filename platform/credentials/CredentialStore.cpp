/*
 * Holds the named values in a map in memory and keeps the file as one sealed copy of that whole
 * map. A write changes a copy of the map, sends it through Save and swaps it in only once the file
 * has been replaced, so a failed write leaves the map as it was. Load goes the other way: magic,
 * key file, authenticated decryption, then length-prefixed fields into a new map. Call Load before
 * the first write, because a write stores just what the map holds then and would drop the entries
 * of a store not yet read.
 */
#include "platform/credentials/CredentialStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>
#include <cstdint>

#include "platform/core/UniqueFd.h"
#include "platform/crypto/AesGcm.h"
#include "platform/crypto/Sha1.h"

namespace platform {
namespace {

// The header is authenticated with the box, so a store of another format or version cannot be swapped in.
constexpr std::string_view kMagic{"RZCS\x01", 5};
constexpr mode_t kPrivateMode = 0600;

// Cleared before release, so decrypted secrets do not linger in freed memory.
struct SecretBuffer {
    std::string bytes;
    ~SecretBuffer() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// Reads errno, so call it before anything else can overwrite the code of the failed call.
Error SystemError(const std::string& what, const std::filesystem::path& path) {
    return Error{"credentials: " + what + " " + path.string() + ": " + std::strerror(errno)};
}

// The whole file if it is a regular file; tightens its mode when someone widened it.
Result<std::string> ReadPrivateFile(const std::filesystem::path& path) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Get() < 0) return SystemError("cannot open", path);
    // Inspects the open descriptor, not the path, so the checks and the reads concern the same
    // file even if the path is replaced meanwhile.
    struct stat st{};
    if (::fstat(fd.Get(), &st) != 0) return SystemError("cannot inspect", path);
    if (!S_ISREG(st.st_mode)) return Error{"credentials: not a regular file " + path.string()};
    if ((st.st_mode & 0777) != kPrivateMode) (void)::fchmod(fd.Get(), kPrivateMode);
    std::string out;
    char chunk[4096];
    for (;;) {
        ssize_t n = ::read(fd.Get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return SystemError("cannot read", path);
        if (n == 0) break;
        out.append(chunk, static_cast<std::size_t>(n));
    }
    return out;
}

// Temp file beside the target (same file system), written in full, flushed, then renamed over it.
Status<> WriteAtomically(const std::filesystem::path& path, std::string_view bytes) {
    // Six random bytes give twelve hex digits after ".tmp-". O_EXCL below then fails on a name
    // already taken instead of writing into that file.
    auto suffix = TryRandomBytes(6);
    if (!suffix) return suffix.error();
    std::filesystem::path temp = path;
    temp += ".tmp-" + ToHex(std::span(reinterpret_cast<const std::uint8_t*>(suffix->data()), suffix->size()),
                            HexCase::Lower);
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateMode));
    if (fd.Get() < 0) return SystemError("cannot create", temp);
    auto fail = [&](const std::string& what) {
        // Built before the unlink, which may change errno.
        Error e = SystemError(what, temp);
        ::unlink(temp.c_str());
        return e;
    };
    // The umask may only narrow the mode; set it exactly anyway.
    if (::fchmod(fd.Get(), kPrivateMode) != 0) return fail("cannot protect");
    // write() may take fewer bytes than offered, so each round continues from what is already
    // done.
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd.Get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("cannot write");
        done += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on incomplete contents.
    if (::fsync(fd.Get()) != 0) return fail("cannot flush");
    // Release() keeps the destructor from closing the same number again, and closing by hand lets
    // an error be reported.
    if (::close(fd.Release()) != 0) return fail("cannot close");
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail("cannot replace " + path.string() + " with");
    // Make the rename itself durable.
    UniqueFd dir(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Best effort: the new file is already in place, so a failure here is not reported.
    if (dir.Get() >= 0) (void)::fsync(dir.Get());
    return {};
}

// Appends n as four bytes, lowest first: 300 (0x12C) becomes 2C 01 00 00.
void PutLength(std::string& out, std::size_t n) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
}

// Takes one length and its field off the front of `in`: 03 00 00 00 "abc" yields "abc" and leaves
// `in` empty. False means too few bytes for the length or the field; the length may already be
// consumed by then, so parsing must stop.
bool TakeField(std::string_view& in, std::string& out) {
    if (in.size() < 4) return false;
    std::size_t n = 0;
    // Through unsigned char, since a negative char would sign-extend and set all the higher bits.
    for (int i = 0; i < 4; ++i) n |= static_cast<std::size_t>(static_cast<unsigned char>(in[i])) << (8 * i);
    in.remove_prefix(4);
    if (in.size() < n) return false;
    out.assign(in.substr(0, n));
    in.remove_prefix(n);
    return true;
}

}  // namespace

CredentialStore::CredentialStore(std::filesystem::path folder) : folder(std::move(folder)) {}

CredentialStore::~CredentialStore() {
    for (auto& [name, value] : values) OPENSSL_cleanse(value.data(), value.size());
}

namespace {

// Accepts exactly the 32 bytes of an AesKey; a shorter or longer file counts as damaged. The
// caller wipes the returned key.
Result<AesKey> ReadKey(const std::filesystem::path& path) {
    auto bytes = ReadPrivateFile(path);
    if (!bytes) return bytes.error();
    SecretBuffer raw{std::move(*bytes)};
    AesKey key{};
    if (raw.bytes.size() != key.size()) return Error{"credentials: damaged key file " + path.string()};
    std::memcpy(key.data(), raw.bytes.data(), key.size());
    return key;
}

Result<AesKey> ReadOrCreateKey(const std::filesystem::path& folder) {
    auto path = folder / CredentialStore::kKeyFileName;
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as present; ReadKey then
    // refuses it and a new key file is renamed over it.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        // A damaged key cannot open anything any more; the store is rewritten whole under a fresh one.
        if (auto key = ReadKey(path)) return key;
    }
    // Only a folder created here is limited to its owner; an existing one keeps its mode.
    if (!std::filesystem::exists(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        if (ec) return Error{"credentials: cannot create " + folder.string() + ": " + ec.message()};
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    }
    auto random = TryRandomBytes(AesKey{}.size());
    if (!random) return random.error();
    SecretBuffer raw{std::move(*random)};
    if (auto written = WriteAtomically(path, raw.bytes); !written) return written.error();
    // Read back from disk, so the key used for sealing is the one a later Load will find.
    return ReadKey(path);
}

}  // namespace

Status<> CredentialStore::Load() {
    // The old values go first, so every error return below leaves the map empty.
    for (auto& [name, value] : values) OPENSSL_cleanse(value.data(), value.size());
    values.clear();
    auto storePath = folder / kStoreFileName;
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(storePath, ec))) return {};
    auto file = ReadPrivateFile(storePath);
    if (!file) return file.error();
    if (file->size() < kMagic.size() || std::string_view(*file).substr(0, kMagic.size()) != kMagic)
        return Error{"credentials: unknown or damaged store " + storePath.string()};
    // ReadKey, not ReadOrCreateKey: a new key could not open this store, so a missing one has to
    // be an error.
    auto key = ReadKey(folder / kKeyFileName);
    if (!key) return key.error();
    auto opened = TryAesGcmOpen(*key, std::string_view(*file).substr(kMagic.size()), kMagic);
    OPENSSL_cleanse(key->data(), key->size());
    if (!opened) return Error{"credentials: store failed authentication, values ignored: " + storePath.string()};
    SecretBuffer plain{std::move(*opened)};

    std::map<std::string, std::string, std::less<>> read;
    std::string_view in = plain.bytes;
    // Names and values alternate until the input is used up exactly; a name without a value or
    // leftover bytes make the store malformed. If a name came twice, the later value would stay.
    while (!in.empty()) {
        std::string name;
        std::string value;
        if (!TakeField(in, name) || !TakeField(in, value)) {
            OPENSSL_cleanse(value.data(), value.size());
            for (auto& [n, v] : read) OPENSSL_cleanse(v.data(), v.size());
            return Error{"credentials: malformed store " + storePath.string()};
        }
        read[std::move(name)] = std::move(value);
    }
    values = std::move(read);
    return {};
}

// Returns a copy, which the caller owns and this class does not wipe. A value stored as empty text
// comes back as an empty string, not as nullopt.
std::optional<std::string> CredentialStore::Get(std::string_view name) const {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

Status<> CredentialStore::TrySet(std::string_view name, std::string_view value) {
    auto next = values;
    next[std::string(name)] = std::string(value);
    auto saved = Save(next);
    if (saved) values.swap(next);
    // After the swap `next` holds the old values, after a failed save the rejected ones; both are
    // wiped here.
    for (auto& [n, v] : next) OPENSSL_cleanse(v.data(), v.size());
    return saved;
}

Status<> CredentialStore::TryRemove(std::string_view name) {
    // Removing an unknown name succeeds without touching the disk.
    if (values.find(name) == values.end()) return {};
    auto next = values;
    next.erase(next.find(name));
    auto saved = Save(next);
    if (saved) values.swap(next);
    for (auto& [n, v] : next) OPENSSL_cleanse(v.data(), v.size());
    return saved;
}

// Leaves `values` alone; the callers swap after success. One entry "a" = "xyz" takes 4 + 1 + 4 + 3
// = 12 bytes of plaintext, so the file has 5 (magic) + 12 (nonce) + 12 + 16 (tag) = 45 bytes.
Status<> CredentialStore::Save(const std::map<std::string, std::string, std::less<>>& next) {
    auto key = ReadOrCreateKey(folder);
    if (!key) return key.error();
    SecretBuffer plain;
    for (const auto& [name, value] : next) {
        PutLength(plain.bytes, name.size());
        plain.bytes += name;
        PutLength(plain.bytes, value.size());
        plain.bytes += value;
    }
    auto sealed = TryAesGcmSeal(*key, plain.bytes, kMagic);
    // Wiped before the result is checked, so both outcomes clear the key.
    OPENSSL_cleanse(key->data(), key->size());
    if (!sealed) return sealed.error();
    return WriteAtomically(folder / kStoreFileName, std::string(kMagic) + *sealed);
}

}  // namespace platform
