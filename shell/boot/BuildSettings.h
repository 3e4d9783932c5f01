#pragma once
// Values that are settings of a build, not code: the package's "build-settings.json", read on first
// use. Keys used here: "defaultToken" (32 lower-case hex digits), "devServerHosts" (three texts),
// "localResServerUrl", "supportEmails" (an object of texts: "SMS", "GP", "iOS", "default"),
// "ipEcho" ({"ipv4", "dualStack"}: the public IP echo addresses), "webSocket" ({"url", "token",
// "timestamp"}: the module's WebSocket endpoint and its access token). A missing or malformed file is
// logged once and every value reads as empty. The token is a secret: it is never logged.
#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace Redizad {

struct BuildSettings {
    std::string defaultToken;
    std::array<std::string, 3> devServerHosts;
    std::string localResServerUrl;
    // The support address by app type; "default" for every other type.
    std::map<std::string, std::string> supportEmails;
    std::string ipEchoV4Url;
    std::string ipEchoDualStackUrl;
    std::string webSocketUrl;
    std::string webSocketToken;
    std::int64_t webSocketTimestamp = 0;

    static const BuildSettings& Get();
    static void ResetForTests();
};

}  // namespace Redizad
