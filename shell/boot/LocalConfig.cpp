#include "shell/boot/LocalConfig.h"

#include <memory>

#include "platform/credentials/CredentialStore.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/PreferenceStore.h"
#include "shell/boot/BuildSettings.h"

namespace {

std::unique_ptr<platform::CredentialStore> store;

platform::CredentialStore& Store() {
    if (!store) {
        store = std::make_unique<platform::CredentialStore>(platform::Engine::Get().HomePath() / "credentials");
        if (auto loaded = store->Load(); !loaded) {
            platform::Log::Error("LocalConfig: the credential store cannot be read (" + loaded.error().message +
                                 "); stored password and token are unavailable");
        }
    }
    return *store;
}

// The protected value of `key`; a plain preference left by an earlier install is moved over first.
std::optional<std::string> ReadSecret(const char* key) {
    auto& prefs = platform::Engine::Get().Preferences();
    auto& secrets = Store();
    if (prefs.HasKey(key)) {
        const std::string legacy = prefs.GetString(key, "");
        if (auto moved = secrets.TrySet(key, legacy); moved) {
            prefs.DeleteKey(key);
            prefs.Save();
        } else {
            // Keep the plain entry so nothing is lost; the move is tried again at the next start.
            platform::Log::Error("LocalConfig: cannot move " + std::string(key) +
                                 " into the credential store: " + moved.error().message);
            return legacy;
        }
    }
    return secrets.Get(key);
}

void WriteSecret(const char* key, const std::string& value) {
    if (auto written = Store().TrySet(key, value); !written) {
        platform::Log::Error("LocalConfig: cannot store " + std::string(key) + ": " + written.error().message);
    }
}

}  // namespace

std::string LocalConfig::StudentID() {
    if (!studentID) studentID = platform::Engine::Get().Preferences().GetString(kStudentIDKey, "");
    return *studentID;
}

void LocalConfig::StudentID(const std::string& value) {
    studentID = value;
    platform::Engine::Get().Preferences().SetString(kStudentIDKey, value);
}

std::string LocalConfig::Password() {
    if (!password) password = ReadSecret(kPasswordKey).value_or("");
    return *password;
}

void LocalConfig::Password(const std::string& value) {
    password = value;
    WriteSecret(kPasswordKey, value);
}

std::string LocalConfig::Token() {
    if (!token) {
        auto stored = ReadSecret(kTokenKey);
        token = stored ? *stored : Redizad::BuildSettings::Get().defaultToken;
    }
    return *token;
}

void LocalConfig::Token(const std::string& value) {
    token = value;
    WriteSecret(kTokenKey, value);
}

std::string LocalConfig::HttpHostSceneABs() {
    return platform::Engine::Get().StreamingAssetsPath().string() + "/SceneABs";
}

const std::string& LocalConfig::HttpHost(int index) {
    static const std::string none;
    const auto& hosts = Redizad::BuildSettings::Get().devServerHosts;
    return index >= 0 && index < static_cast<int>(hosts.size()) ? hosts[static_cast<std::size_t>(index)] : none;
}

void LocalConfig::ResetForTests() {
    state = State{};
    store.reset();
}
