/*
 * Reads build-settings.json from the engine's package path into a BuildSettings value and keeps it
 * for the rest of the process. The first BuildSettings::Get() runs Read(), which loads the text
 * under a size cap, parses it and copies the fields one by one; later calls return the same
 * object. A field that is absent or of the wrong JSON type mostly leaves the member's default in
 * place. The shape checks only log: a string of the wrong form is still stored, so callers can't
 * take a stored value as well-formed.
 */
#include "shell/boot/BuildSettings.h"

#include <cctype>
#include <memory>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/files/FileRead.h"
#include "platform/json/Json.h"

namespace Redizad {
namespace {

// The build's settings are a few keys; anything larger is not this file.
constexpr std::uint64_t kMaxBuildSettingsBytes = 1024 * 1024;

// Null until the first Get(); resetting it is what makes the next Get() read the file again.
std::unique_ptr<BuildSettings> cached;

// The length must match exactly and upper-case digits fail: with size 16, "00ff00ff00ff00ff"
// passes, while the same text with "FF" does not.
bool IsLowerHex(const std::string& text, std::size_t size) {
    if (text.size() != size) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// Six decimal digits, an underscore, then 100 letters and digits.
bool IsWebSocketToken(const std::string& text) {
    if (text.size() != 107 || text[6] != '_') return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast matters because std::isdigit and std::isalnum have undefined behaviour for
        // negative values, which a plain char above 127 can be.
        const auto c = static_cast<unsigned char>(text[i]);
        // Indexes 0 to 5 must be digits and 7 to 106 alphanumeric, which gives 6 + 1 + 100 = 107
        // characters. Index 6 falls through both tests because the underscore was already checked.
        if (i < 6 ? !std::isdigit(c) : i > 6 && !std::isalnum(c)) return false;
    }
    return true;
}

bool IsSdkKey(const std::string& text) {
    if (text.size() != 86) return false;
    for (char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    }
    return true;
}

// The ad defaults; a value of the wrong shape is kept (the SDK refuses it) with a warning.
void ReadAdDefaults(const platform::Json& json, BuildSettings& settings) {
    // Without a maxAd object nothing is checked, so a build that leaves out ads logs no warnings
    // here.
    auto it = json.find("maxAd");
    if (it == json.end() || !it->is_object()) return;
    // A missing or non-string key becomes an empty string, which then fails the length checks
    // below and is warned about like a malformed one.
    const auto text = [&](const char* key) {
        auto at = it->find(key);
        return at != it->end() && at->is_string() ? at->get<std::string>() : std::string();
    };
    settings.maxAdSdkKey = text("sdkKey");
    settings.maxAdRewardedUnitId = text("rewardedUnitId");
    settings.maxAdInterstitialUnitId = text("interstitialUnitId");
    if (!IsSdkKey(settings.maxAdSdkKey)) {
        platform::Log::Warning("BuildSettings: maxAd.sdkKey is not 86 letters, digits, \"-\" or \"_\"");
    }
    for (const std::string* unit : {&settings.maxAdRewardedUnitId, &settings.maxAdInterstitialUnitId}) {
        if (!IsLowerHex(*unit, 16)) {
            platform::Log::Warning("BuildSettings: a maxAd unit id is not 16 lower-case hexadecimal digits");
        }
    }
}

// A limit is a positive integer up to `max`; anything else keeps the default, with a warning.
void ReadLimit(const platform::Json& json, const char* key, long long max, long long& value) {
    auto it = json.find(key);
    if (it == json.end()) return;
    if (it->is_number_integer() && it->get<long long>() > 0 && it->get<long long>() <= max) {
        value = it->get<long long>();
    } else {
        platform::Log::Warning(std::string("BuildSettings: ") + key + " is not an integer from 1 to " +
                               std::to_string(max) + "; using " + std::to_string(value));
    }
}

// Returns a usable object on each of its return paths: if the file can't be read or isn't a JSON
// object, the result holds just the member defaults.
BuildSettings Read() {
    BuildSettings settings;
    const auto file = platform::Engine::Get().PackagePath() / "build-settings.json";
    auto text = platform::TryReadFile(file, kMaxBuildSettingsBytes);
    if (!text) {
        // The error_code overload keeps exists() from throwing. It separates a file that is there
        // but could not be read, where the read error is reported, from one that is absent.
        std::error_code ec;
        platform::Log::Warning("BuildSettings: " +
                               (std::filesystem::exists(file, ec) ? text.error().message : file.string() + " not found") +
                               "; build settings are empty");
        return settings;
    }
    auto json = platform::TryParseJson(*text);
    if (!json || !json->is_object()) {
        // Text that parses but is, say, an array has no parse error, so the reason in the message
        // stays empty.
        const std::string reason = json ? std::string() : json.error().message;
        platform::Log::Error("BuildSettings: " + file.string() + " is not a JSON object (" + reason +
                             "); build settings are empty");
        return settings;
    }
    if (auto it = json->find("defaultToken"); it != json->end() && it->is_string()) {
        settings.defaultToken = it->get<std::string>();
        if (!IsLowerHex(settings.defaultToken, 32)) {
            platform::Log::Warning("BuildSettings: defaultToken is not 32 lower-case hexadecimal digits");
        }
    }
    if (auto it = json->find("devServerHosts"); it != json->end() && it->is_array()) {
        // Stops at the shorter of the two lists, so surplus entries are ignored. A non-string
        // entry is skipped without shifting the others: each host keeps its position.
        for (std::size_t i = 0; i < settings.devServerHosts.size() && i < it->size(); ++i) {
            if ((*it)[i].is_string()) settings.devServerHosts[i] = (*it)[i].get<std::string>();
        }
    }
    if (auto it = json->find("localResServerUrl"); it != json->end() && it->is_string()) {
        settings.localResServerUrl = it->get<std::string>();
    }
    if (auto it = json->find("supportEmails"); it != json->end() && it->is_object()) {
        for (const auto& [key, value] : it->items()) {
            if (value.is_string()) settings.supportEmails[key] = value.get<std::string>();
        }
    }
    if (auto it = json->find("ipEcho"); it != json->end() && it->is_object()) {
        settings.ipEchoV4Url = it->value("ipv4", std::string());
        settings.ipEchoDualStackUrl = it->value("dualStack", std::string());
    }
    if (auto it = json->find("webSocket"); it != json->end() && it->is_object()) {
        settings.webSocketUrl = it->value("url", std::string());
        settings.webSocketToken = it->value("token", std::string());
        if (auto t = it->find("timestamp"); t != it->end() && t->is_number_integer()) {
            settings.webSocketTimestamp = t->get<std::int64_t>();
        }
        if (!IsWebSocketToken(settings.webSocketToken)) {
            platform::Log::Warning("BuildSettings: webSocket.token is not six digits, \"_\" and 100 letters or digits");
        }
    }
    if (auto it = json->find("releasePublicKeys"); it != json->end() && it->is_array()) {
        for (const auto& key : *it) {
            // A non-string entry becomes an empty string instead of being dropped, so positions
            // match the file and the length check below warns about it.
            settings.releasePublicKeys.push_back(key.is_string() ? key.get<std::string>() : std::string());
        }
    } else if (it != json->end()) {
        platform::Log::Warning("BuildSettings: releasePublicKeys is not an array of keys");
    }
    if (auto it = json->find("releasePublicKey"); it != json->end() && it->is_string()) {
        settings.releasePublicKey = it->get<std::string>();
    }
    // The single key is optional, so an empty one passes without a warning, unlike an empty entry
    // in the list.
    if (!settings.releasePublicKey.empty() && !IsLowerHex(settings.releasePublicKey, 64)) {
        platform::Log::Warning("BuildSettings: releasePublicKey is not 64 lower-case hexadecimal digits");
    }
    for (const std::string& key : settings.releasePublicKeys) {
        if (!IsLowerHex(key, 64)) {
            platform::Log::Warning("BuildSettings: an entry of releasePublicKeys is not 64 lower-case hexadecimal digits");
        }
    }
    // Each pair holds a pointer to the member, so copying the pair in the loop still writes into
    // settings. Only a JSON true or false counts; 1 or "true" leaves the default.
    for (auto [key, flag] : {std::pair{"unsignedDevelopmentRelease", &settings.unsignedDevelopmentRelease},
                             std::pair{"releaseBuild", &settings.releaseBuild},
                             std::pair{"nativeModuleEntry", &settings.nativeModuleEntry},
                             std::pair{"httpKeepAlive", &settings.httpKeepAlive}}) {
        if (auto it = json->find(key); it != json->end() && it->is_boolean()) *flag = it->get<bool>();
    }
    ReadLimit(*json, "moduleMemoryLimitMiB", 65536, settings.moduleMemoryLimitMiB);
    ReadLimit(*json, "moduleCallTimeLimitMs", 3600000, settings.moduleCallTimeLimitMs);
    ReadLimit(*json, "downloadsInFlight", BuildSettings::kMaxDownloadsInFlight, settings.downloadsInFlight);
    ReadAdDefaults(*json, settings);
    return settings;
}

}  // namespace

// A failed read is cached too: a file that appears later goes unnoticed until the cache is reset.
const BuildSettings& BuildSettings::Get() {
    if (!cached) cached = std::make_unique<BuildSettings>(Read());
    return *cached;
}

// Destroys the cached object, so references obtained from Get() earlier must not be used
// afterwards.
void BuildSettings::ResetForTests() { cached.reset(); }

}  // namespace Redizad
