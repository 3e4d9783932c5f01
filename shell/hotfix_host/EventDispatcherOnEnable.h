#pragma once
// Tells the module when its scene object starts, is enabled again or is destroyed, through the module
// host's scene-event path (dropped until the module reports GameInited). The first enable, which comes
// before the start, sends nothing.
#include <string>

#include "platform/engine/Component.h"

namespace Redizad {

enum class DispatcherEvent { StampActive = 0 };

std::string DispatcherEventName(DispatcherEvent e);

class EventDispatcherOnEnable final : public platform::Component {
public:
    DispatcherEvent dispEvent = DispatcherEvent::StampActive;
    bool FirstStartDispatch = true;
    bool isStarted = false;

    void OnStart() override;
    void OnEnabled() override;
    void OnDestroyed() override;

private:
    void Dispatch(const std::string& name);
};

// Registers the scene-authored component types of this folder with the component type registry.
void RegisterHotfixQueueTypes();

}  // namespace Redizad
