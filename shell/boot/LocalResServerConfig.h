#pragma once
// The stored record "localrs": a local resource server for development builds, offered to the module.
// A missing record is logged and the defaults apply (the URL default is a build setting).
#include <cstdint>
#include <string>

#include "platform/json/Json.h"

enum class LocalResServerName { Dravolin = 0, Pemrix = 1, Count = 2 };
enum class LocalResServerUser { Developer0 = 0, Developer1 = 1, Developer2 = 2, Count = 3 };

class LocalResServerConfig {
public:
    static constexpr int maxHotfixVerCount = 15;
    static constexpr const char* cfg_name = "localrs";

    std::string URL;  // defaults to the build setting "localResServerUrl"
    std::int32_t lastSelHotfixVer = 0;
    LocalResServerName Name = LocalResServerName::Dravolin;
    LocalResServerUser User = LocalResServerUser::Developer0;

    LocalResServerConfig();
    static LocalResServerConfig Load();
    static LocalResServerConfig FromJson(const platform::Json& json);

    std::string LocalResFullURL() const;
    std::string ToString() const;
};
