// The credential store read back from disk. The first byte chooses what the rest is: the store file as
// stored (beside a valid key), the key file, or the store's plaintext sealed under the key, so the
// reader past the authentication is reached too. A write after any load must leave a readable store.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "platform/credentials/CredentialStore.h"
#include "platform/crypto/AesGcm.h"

namespace {

constexpr std::string_view kStoreHeader{"RZCS\x01", 5};

platform::AesKey FixedKey() {
    platform::AesKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto folder = rzfuzz::FreshFolder("credentials");
    const auto key = FixedKey();
    const std::string_view keyBytes(reinterpret_cast<const char*>(key.data()), key.size());
    const auto rest = rzfuzz::Text(data + 1, size - 1);
    switch (data[0] % 3) {
        case 0:
            rzfuzz::WriteFile(folder / platform::CredentialStore::kKeyFileName, keyBytes);
            rzfuzz::WriteFile(folder / platform::CredentialStore::kStoreFileName, rest);
            break;
        case 1: {
            rzfuzz::WriteFile(folder / platform::CredentialStore::kKeyFileName, rest);
            const auto sealed = platform::TryAesGcmSeal(key, std::string_view("\4\0\0\0name\5\0\0\0value", 17), kStoreHeader);
            if (!sealed) return 0;
            rzfuzz::WriteFile(folder / platform::CredentialStore::kStoreFileName, std::string(kStoreHeader) + *sealed);
            break;
        }
        default: {
            rzfuzz::WriteFile(folder / platform::CredentialStore::kKeyFileName, keyBytes);
            const auto sealed = platform::TryAesGcmSeal(key, rest, kStoreHeader);
            if (!sealed) return 0;
            rzfuzz::WriteFile(folder / platform::CredentialStore::kStoreFileName, std::string(kStoreHeader) + *sealed);
            break;
        }
    }
    platform::CredentialStore store(folder);
    (void)store.Load();
    (void)store.Get("_Password_");
    (void)store.Get("_Token_");
    if (!store.TrySet("_Token_", "t")) return 0;
    platform::CredentialStore again(folder);
    if (!again.Load() || again.Get("_Token_") != "t") std::abort();
    return 0;
}
