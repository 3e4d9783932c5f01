#pragma once
// The frame-rate and version label of test builds, drawn in the immediate-mode GUI pass. A scene holds
// it disabled; boot enables it through OpenFpsTool. In a build that is not a test app it removes
// itself when it starts.
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Gui.h"

namespace Redizad {

class FPSTool final : public platform::Component {
public:
    // Enables the first FPSTool of the loaded scenes (inactive objects included); nothing when none.
    static void OpenFpsTool();

    int frame = 0;
    float time = 0;
    std::string FPS;
    platform::GuiStyle labelStyle = DefaultLabelStyle();
    std::string versionStr;

    static platform::GuiStyle DefaultLabelStyle();

    void OnStart() override;
    void OnGui() override;
};

}  // namespace Redizad
