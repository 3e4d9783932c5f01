/*
 * Stores a development login in two places, the email in the preferences with a save right after
 * the write and the password in protected storage, whose write result is ignored.
 */
#include "shell/hotfix_host/DevelopEnterpoint.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/PreferenceStore.h"
#include "shell/boot/ProtectedValues.h"

namespace Redizad {

void DevelopEnterpoint::UserEmail(const std::string& value) {
    auto& prefs = platform::Engine::Get().Preferences();
    prefs.SetString(USEREMAIL_KEY, value);
    prefs.Save();
}

void DevelopEnterpoint::UserPSW(const std::string& value) { (void)ProtectedValues::Write(USERPSW_KEY, value); }

void DevelopEnterpoint::OnStart() { platform::Log::Error(kInterpreterBuildMessage); }

}  // namespace Redizad
