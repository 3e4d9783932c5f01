/*
 * Caches three user values in static optionals, in front of the preference store for the student
 * id and ProtectedValues for the password and token. An unset optional means not read yet, while
 * an empty string is a real cached answer, so a missing value is looked up only once. Changes made
 * to storage behind this class are not seen until the cache is reset.
 */
#include "shell/boot/LocalConfig.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/PreferenceStore.h"
#include "shell/boot/BuildSettings.h"
#include "shell/boot/ProtectedValues.h"

std::string LocalConfig::StudentID() {
    if (!studentID) studentID = platform::Engine::Get().Preferences().GetString(kStudentIDKey, "");
    return *studentID;
}

void LocalConfig::StudentID(const std::string& value) {
    studentID = value;
    platform::Engine::Get().Preferences().SetString(kStudentIDKey, value);
}

std::string LocalConfig::Password() {
    if (!password) password = Redizad::ProtectedValues::Read(kPasswordKey).value_or("");
    return *password;
}

void LocalConfig::Password(const std::string& value) {
    // The cache takes the new value first, so reads in this process return it whatever the outcome
    // of the write, which ProtectedValues logs on failure.
    password = value;
    (void)Redizad::ProtectedValues::Write(kPasswordKey, value);
}

std::string LocalConfig::Token() {
    if (!token) {
        auto stored = Redizad::ProtectedValues::Read(kTokenKey);
        // The build default applies only when nothing is stored; a stored empty token is returned
        // as empty.
        token = stored ? *stored : Redizad::BuildSettings::Get().defaultToken;
    }
    return *token;
}

void LocalConfig::Token(const std::string& value) {
    token = value;
    (void)Redizad::ProtectedValues::Write(kTokenKey, value);
}

std::string LocalConfig::HttpHostSceneABs() {
    return platform::Engine::Get().StreamingAssetsPath().string() + "/SceneABs";
}

const std::string& LocalConfig::HttpHost(int index) {
    static const std::string none;
    const auto& hosts = Redizad::BuildSettings::Get().devServerHosts;
    // An index outside the list yields the static empty string, which keeps the returned reference
    // valid after the call.
    return index >= 0 && index < static_cast<int>(hosts.size()) ? hosts[static_cast<std::size_t>(index)] : none;
}

void LocalConfig::ResetForTests() {
    studentID.reset();
    password.reset();
    token.reset();
    Redizad::ProtectedValues::ResetForTests();
}
