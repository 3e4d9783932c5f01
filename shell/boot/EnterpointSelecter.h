#pragma once
// Added to MainHostObject when the update is over: starts the SDK orchestrator and, once it reports
// that the services are started, adds the module host to the same object and removes itself.
#include "platform/engine/Component.h"

class EnterpointSelecter : public platform::Component {
public:
    void OnWake() override;
    void OnStart() override;
    // The state is not inspected: any report hands over to the module host.
    void OnSDKInited(int state);
};
