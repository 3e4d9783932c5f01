#include "shell/boot/BuildSettings.h"

#include <fstream>
#include <memory>
#include <sstream>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/json/Json.h"

namespace Redizad {
namespace {

std::unique_ptr<BuildSettings> cached;

bool IsLowerHex32(const std::string& text) {
    if (text.size() != 32) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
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

BuildSettings Read() {
    BuildSettings settings;
    const auto file = platform::Engine::Get().PackagePath() / "build-settings.json";
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        platform::Log::Warning("BuildSettings: " + file.string() + " not found; build settings are empty");
        return settings;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string reason;
    auto json = platform::TryParseJson(text.str(), &reason);
    if (!json || !json->is_object()) {
        platform::Log::Error("BuildSettings: " + file.string() + " is not a JSON object (" + reason +
                             "); build settings are empty");
        return settings;
    }
    if (auto it = json->find("defaultToken"); it != json->end() && it->is_string()) {
        settings.defaultToken = it->get<std::string>();
        if (!IsLowerHex32(settings.defaultToken)) {
            platform::Log::Warning("BuildSettings: defaultToken is not 32 lower-case hexadecimal digits");
        }
    }
    if (auto it = json->find("devServerHosts"); it != json->end() && it->is_array()) {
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
    if (auto it = json->find("releasePublicKey"); it != json->end() && it->is_string()) {
        settings.releasePublicKey = it->get<std::string>();
    }
    for (auto [key, flag] : {std::pair{"unsignedDevelopmentRelease", &settings.unsignedDevelopmentRelease},
                             std::pair{"releaseBuild", &settings.releaseBuild}}) {
        if (auto it = json->find(key); it != json->end() && it->is_boolean()) *flag = it->get<bool>();
    }
    ReadLimit(*json, "moduleMemoryLimitMiB", 65536, settings.moduleMemoryLimitMiB);
    ReadLimit(*json, "moduleCallTimeLimitMs", 3600000, settings.moduleCallTimeLimitMs);
    return settings;
}

}  // namespace

const BuildSettings& BuildSettings::Get() {
    if (!cached) cached = std::make_unique<BuildSettings>(Read());
    return *cached;
}

void BuildSettings::ResetForTests() { cached.reset(); }

}  // namespace Redizad
