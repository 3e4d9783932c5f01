/*
 * Loads the local resource server record and builds the resource address from it. Load fetches the
 * stored JSON and passes it to FromJson, which starts from a default object and overrides one
 * field at a time. Neither a missing record nor a malformed field stops the load; the defaults
 * fill the gaps.
 */
#include "shell/boot/LocalResServerConfig.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "shell/boot/BuildSettings.h"
#include "shell/sdk/SDKInstance.h"

// Each new object reads the build setting, so a default-constructed config already has its URL.
LocalResServerConfig::LocalResServerConfig() : URL(Redizad::BuildSettings::Get().localResServerUrl) {}

LocalResServerConfig LocalResServerConfig::FromJson(const platform::Json& json) {
    LocalResServerConfig config;
    // Field lookup needs an object, so an array or a bare value returns the plain defaults.
    if (!json.is_object()) return config;
    if (auto it = json.find("URL"); it != json.end() && it->is_string()) config.URL = it->get<std::string>();
    // Each field is checked on its own: the string "3" here leaves the version at 0 without
    // affecting the other fields.
    if (auto it = json.find("lastSelHotfixVer"); it != json.end() && it->is_number_integer()) {
        config.lastSelHotfixVer = it->get<std::int32_t>();
    }
    if (auto it = json.find("Name"); it != json.end() && it->is_number_integer()) {
        config.Name = static_cast<LocalResServerName>(it->get<int>());
    }
    if (auto it = json.find("User"); it != json.end() && it->is_number_integer()) {
        config.User = static_cast<LocalResServerUser>(it->get<int>());
    }
    return config;
}

LocalResServerConfig LocalResServerConfig::Load() {
    platform::Log::Info("=========================加载本地资源服配置=========================");
    auto json = platform::Engine::Get().LoadRecord(cfg_name);
    LocalResServerConfig config;
    if (json) {
        config = FromJson(*json);
    } else {
        platform::Log::Warning("LocalResServerConfig: " + json.error().message + "; using defaults");
    }
    platform::Log::Info(config.ToString());
    return config;
}

std::string LocalResServerConfig::LocalResFullURL() const {
    return platform::Log::Format("{0}/{1}/{2}", URL, platform::Engine::Get().App().versionName, lastSelHotfixVer);
}

std::string LocalResServerConfig::ToString() const {
    return platform::Log::Format("<color=yellow>identifier={0} Build={1}</color>",
                                 platform::Engine::Get().App().packageId, Redizad::SDKInstance::GetAppBuildCode());
}
