#pragma once
// Keeps, hides or destroys its scene object depending on the product of the selected game-server
// entry: with IsHide the object is shown exactly for its product, otherwise it is destroyed for any
// other product. The decision is taken when the component is created, or delayExecute seconds later.
#include "platform/engine/Component.h"
#include "shell/boot/AppConfig.h"

namespace Redizad {

class PlatformGobDestroy : public platform::Component {
public:
    PlatformAppName appName = PlatformAppName::Brivo;
    bool IsHide = false;
    float delayExecute = 0;

    void OnWake() override;
    void DoExecute();
};

}  // namespace Redizad
