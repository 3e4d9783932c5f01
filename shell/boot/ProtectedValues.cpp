/*
 * Keeps secrets in one lazily opened credential store and migrates older plain preference entries
 * into it. Read checks the preferences first and moves any entry it finds before answering from
 * the store; Write goes straight to the store. Both share the static store pointer, which has no
 * lock.
 */
#include "shell/boot/ProtectedValues.h"

#include <memory>

#include "platform/credentials/CredentialStore.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/PreferenceStore.h"

namespace Redizad {
namespace {

std::unique_ptr<platform::CredentialStore> store;

platform::CredentialStore& Store() {
    if (!store) {
        store = std::make_unique<platform::CredentialStore>(platform::Engine::Get().HomePath() / "credentials");
        // The pointer is already set when loading fails, so later calls reuse the same object and
        // the error is not logged again until a reset.
        if (auto loaded = store->Load(); !loaded) {
            platform::Log::Error("ProtectedValues: the credential store cannot be read (" + loaded.error().message +
                                 "); stored passwords and tokens are unavailable");
        }
    }
    return *store;
}

}  // namespace

std::optional<std::string> ProtectedValues::Read(const char* key) {
    auto& prefs = platform::Engine::Get().Preferences();
    auto& secrets = Store();
    // A plain entry takes precedence: if the store already has a value under this key, the move
    // replaces it.
    if (prefs.HasKey(key)) {
        const std::string legacy = prefs.GetString(key, "");
        // The order matters: the plain entry is deleted only after the store has accepted the
        // value, so a failed write cannot lose it.
        if (auto moved = secrets.TrySet(key, legacy); moved) {
            prefs.DeleteKey(key);
            prefs.Save();
        } else {
            // Keep the plain entry so nothing is lost; the move is tried again at the next start.
            platform::Log::Error("ProtectedValues: cannot move " + std::string(key) +
                                 " into the credential store: " + moved.error().message);
            return legacy;
        }
    }
    return secrets.Get(key);
}

bool ProtectedValues::Write(const char* key, const std::string& value) {
    if (auto written = Store().TrySet(key, value); !written) {
        platform::Log::Error("ProtectedValues: cannot store " + std::string(key) + ": " + written.error().message);
        return false;
    }
    return true;
}

// Only the open store object is dropped; the next call creates another on the same folder.
void ProtectedValues::ResetForTests() { store.reset(); }

}  // namespace Redizad
