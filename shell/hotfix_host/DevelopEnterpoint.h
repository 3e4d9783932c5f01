#pragma once
#include <string>

#include "platform/engine/Component.h"

namespace Redizad {

// The development scene's marker: in this (interpreter) build its start only logs, as an error, that
// the development scene is not usable here. Its two setters store a development login.
class DevelopEnterpoint final : public platform::Component {
public:
    static constexpr const char* USEREMAIL_KEY = "_pemrixg_useremail_";  // preference store
    static constexpr const char* USERPSW_KEY = "_pemrixg_userpsw_";      // protected credential storage
    static constexpr int VersionList_Line_Length = 4;                    // not used
    // The message its start logs.
    static constexpr const char* kInterpreterBuildMessage =
        "当前场景是开发场景，但当前构建环境是解释器（热更）构建，开发场景在此构建中不可用";

    // Not used by the component's own operations.
    bool inited = false;
    float requestDelaytime = 1.5f;
    float requestTimeout = 15;

    static void UserEmail(const std::string& value);
    // Stored in the protected credential storage, never in the preference store.
    static void UserPSW(const std::string& value);
    void SpriteAtlasManagerRequest() {}

    void OnStart() override;
};

}  // namespace Redizad
