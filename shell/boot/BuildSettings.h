#pragma once
// Values that are settings of a build, not code: the package's "build-settings.json", read on first
// use. Keys used here: "defaultToken" (32 lower-case hex digits), "devServerHosts" (three texts),
// "localResServerUrl". A missing or malformed file is logged once and every value reads as empty.
#include <array>
#include <string>

namespace Redizad {

struct BuildSettings {
    std::string defaultToken;
    std::array<std::string, 3> devServerHosts;
    std::string localResServerUrl;

    static const BuildSettings& Get();
    static void ResetForTests();
};

}  // namespace Redizad
