#include "shell/hotfix_host/StateMachineBridges.h"

#include "platform/engine/SceneObject.h"
#include "shell/sdk/SDKInstance.h"

namespace Redizad {

void ModuleStateMachineBehaviour::OnStateEnter() {
    isCalledOnStatePlayEnd = false;
    if (CallOnStateEnter && !TargetName.empty()) SDKInstance::OnStateMachineMessage("OnStateEnter", TargetName);
}

void ModuleStateMachineBehaviour::OnStateUpdate(float normalizedTime) {
    if (CallOnStatePlayEnd && !isCalledOnStatePlayEnd && normalizedTime >= 1.0f) {
        isCalledOnStatePlayEnd = true;
        if (!TargetName.empty()) SDKInstance::OnStateMachineMessage("OnStatePlayEnd", TargetName);
    }
}

void ModuleStateMachineBehaviour::OnStateExit() {
    if (CallOnStateExit && !TargetName.empty()) SDKInstance::OnStateMachineMessage("OnStateExit", TargetName);
}

void StateMachineBehaviourMessager::OnStateEnter(platform::SceneObject& animated) { animated.SendMessage("OnStateEnter"); }

void StateMachineBehaviourMessager::OnStateUpdate(platform::SceneObject& animated, float normalizedTime) {
    if (!isUpdated && normalizedTime >= 1.0f) {
        isUpdated = true;
        animated.SendMessage("OnStatePlayEnd");
    }
}

void StateMachineBehaviourMessager::OnStateExit(platform::SceneObject& animated) { animated.SendMessage("OnStateExit"); }

}  // namespace Redizad
