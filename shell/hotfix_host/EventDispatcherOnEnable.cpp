/*
 * Turns a component's start, enable and destroy hooks into module events that carry the owning
 * scene object. OnStart sets isStarted, which OnEnabled tests before it sends.
 */
#include "shell/hotfix_host/EventDispatcherOnEnable.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/SceneObject.h"
#include "shell/hotfix_host/HotfixCallQueue.h"
#include "shell/hotfix_host/RediZadEventDispatcher.h"

namespace Redizad {

std::string DispatcherEventName(DispatcherEvent e) {
    switch (e) {
    case DispatcherEvent::StampActive: return "StampActive";
    }
    // A value without a case here is named by its number: 7 gives "7".
    return std::to_string(static_cast<int>(e));
}

void EventDispatcherOnEnable::OnStart() {
    isStarted = true;
    if (FirstStartDispatch) Dispatch(DispatcherEventName(dispEvent));
}

void EventDispatcherOnEnable::OnEnabled() {
    if (isStarted) Dispatch(DispatcherEventName(dispEvent));
}

// Tests neither isStarted nor FirstStartDispatch; StampActive is sent as "StampActive_Destroy".
void EventDispatcherOnEnable::OnDestroyed() { Dispatch(DispatcherEventName(dispEvent) + "_Destroy"); }

void EventDispatcherOnEnable::Dispatch(const std::string& name) { HotfixCallQueue::DispatchEvent(name, &Owner()); }

void RegisterHotfixQueueTypes() {
    platform::ComponentRegistry::Register<EventDispatcherOnEnable>("Redizad.EventDispatcherOnEnable")
        .Field("dispEvent", &EventDispatcherOnEnable::dispEvent)
        .Field("FirstStartDispatch", &EventDispatcherOnEnable::FirstStartDispatch);
    platform::ComponentRegistry::Register<RediZadEventDispatcher>(RediZadEventDispatcher::kFullTypeName);
}

}  // namespace Redizad
