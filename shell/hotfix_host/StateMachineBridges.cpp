/*
 * Turns the enter, play-end and exit of animation states into messages.
 * ModuleStateMachineBehaviour sends them through SDKInstance with a configured target name, each
 * under its own switch, while StateMachineBehaviourMessager sends them straight to the animated
 * object. Play end is noticed in OnStateUpdate, where a flag holds back repeats.
 */
#include "shell/hotfix_host/StateMachineBridges.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/SceneObject.h"
#include "shell/sdk/SDKInstance.h"

namespace Redizad {

void ModuleStateMachineBehaviour::OnStateEnter() {
    isCalledOnStatePlayEnd = false;
    if (CallOnStateEnter && !TargetName.empty()) SDKInstance::OnStateMachineMessage("OnStateEnter", TargetName);
}

void ModuleStateMachineBehaviour::OnStateUpdate(float normalizedTime) {
    // Normalized time 1 is one full play. With updates at 0.4, 0.98, 1.02 and 1.5 the message goes
    // out at 1.02 only; 1.5 finds the flag set.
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

void RegisterStateMachineBridgeTypes() {
    using platform::Json;
    platform::media::StateBehaviourRegistry::Register(
        ModuleStateMachineBehaviour::kTypeName, [](const Json& fields) -> std::shared_ptr<platform::media::StateBehaviour> {
            auto b = std::make_shared<ModuleStateMachineBehaviour>();
            // The pointers lead into the new behaviour, so the loop fills its switches directly.
            const std::pair<const char*, bool*> flags[] = {{"CallOnStateEnter", &b->CallOnStateEnter},
                                                           {"CallOnStatePlayEnd", &b->CallOnStatePlayEnd},
                                                           {"CallOnStateExit", &b->CallOnStateExit}};
            for (const auto& [name, flag] : flags) {
                // A missing field keeps its default, but one that cannot be read as a bool rejects
                // the whole behaviour with a null result.
                if (fields.contains(name) && !platform::detail::ReadField(fields[name], *flag)) return nullptr;
            }
            if (fields.contains("TargetName") && !platform::detail::ReadField(fields["TargetName"], b->TargetName)) return nullptr;
            return b;
        });
    // This type has no settings, so its factory ignores the fields and cannot fail on them.
    platform::media::StateBehaviourRegistry::Register(StateMachineBehaviourMessager::kTypeName, [](const Json&) {
        return std::make_shared<StateMachineBehaviourMessager>();
    });
}

}  // namespace Redizad
