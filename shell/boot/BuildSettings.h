#pragma once
// Values that are settings of a build, not code: the package's "build-settings.json", read on first
// use. Keys used here: "defaultToken" (32 lower-case hex digits), "devServerHosts" (three texts),
// "localResServerUrl", "supportEmails" (an object of texts: "SMS", "GP", "iOS", "default"),
// "ipEcho" ({"ipv4", "dualStack"}: the public IP echo addresses), "webSocket" ({"url", "token",
// "timestamp"}: the module's WebSocket endpoint and its access token, a secret never logged),
// "releasePublicKeys" (an array of 64-hex-digit Ed25519 keys: a release statement must be signed by one
// of them) and "releasePublicKey" (one more such key, the older form),
// "unsignedDevelopmentRelease" (true: an unsigned list is accepted with a warning), "releaseBuild" (true:
// plain http:// is refused for the game server and the hot-update server), "nativeModuleEntry" (true: the
// module "hotfix.dll" is a native library, entered through RefAssemblyEnterpoint instead of the
// interpreter host), "moduleMemoryLimitMiB" and
// "moduleCallTimeLimitMs" (positive integers: the hot-update module's limits), "maxAd" ({"sdkKey": 86
// letters, digits, "-" or "_"; "rewardedUnitId", "interstitialUnitId": 16 lower-case hex digits each}: the
// ad defaults where the server delivers none), "downloadsInFlight" (1 to 32: hot-update files fetched at
// once), "httpKeepAlive" (true: the HTTP client keeps connections for the next request). A missing or
// malformed file is logged once and every value reads as empty or false (no key, so no list is
// accepted), the limits and the download settings as their defaults.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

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
    // The release keys as written; ReleaseTrust reads them. A text of the wrong shape is kept (and
    // matches no statement) with a warning.
    std::vector<std::string> releasePublicKeys;
    std::string releasePublicKey;
    bool unsignedDevelopmentRelease = false;
    bool releaseBuild = false;
    bool nativeModuleEntry = false;
    // Memory the hot-update module may hold, and wall time each call into it may take.
    long long moduleMemoryLimitMiB = 1024;
    long long moduleCallTimeLimitMs = 5000;
    // Hot-update files downloaded at once, and whether the HTTP client keeps its connections: by
    // default one file at a time over a new connection each.
    long long downloadsInFlight = 1;
    static constexpr long long kMaxDownloadsInFlight = 32;
    bool httpKeepAlive = false;
    // The ads SDK key and ad units used where the server delivers none.
    std::string maxAdSdkKey;
    std::string maxAdRewardedUnitId;
    std::string maxAdInterstitialUnitId;

    static const BuildSettings& Get();
    static void ResetForTests();
};

}  // namespace Redizad
