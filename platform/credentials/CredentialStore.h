#pragma once
// Named secrets (the stored password, the login token) kept encrypted at rest with AES-256-GCM under a
// random key held in its own file beside the store. Both files are private to the user (mode 0600) and
// replaced atomically, so a crash never leaves a half-written store. Nothing is ever written in clear.
// Owned by its caller; one thread at a time.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Result.h"

namespace platform {

class CredentialStore final {
public:
    static constexpr const char* kKeyFileName = "credentials.key";
    static constexpr const char* kStoreFileName = "credentials.store";

    // Touches nothing on disk until Load or a write.
    explicit CredentialStore(std::filesystem::path folder);
    ~CredentialStore();
    CredentialStore(const CredentialStore&) = delete;
    CredentialStore& operator=(const CredentialStore&) = delete;

    // Reads the store; no store yet is an empty store. An error means the store (or its key) is missing,
    // unreadable or fails authentication: the values are then absent, the caller should log the error
    // once, and the next write replaces the store with what is set from then on.
    [[nodiscard]] Status<> Load();

    std::optional<std::string> Get(std::string_view name) const;

    // Both write the whole store to disk before returning; on failure the store on disk is unchanged.
    [[nodiscard]] Status<> TrySet(std::string_view name, std::string_view value);
    [[nodiscard]] Status<> TryRemove(std::string_view name);

    const std::filesystem::path& Folder() const { return folder; }

private:
    Status<> Save(const std::map<std::string, std::string, std::less<>>& next);

    std::filesystem::path folder;
    std::map<std::string, std::string, std::less<>> values;
};

}  // namespace platform
