#pragma once
// Two animation-state behaviours that report the progress of the animation state they are placed on.
// The animation controller (platform/media/Animator.h) calls OnStateEnter when the state is entered,
// OnStateUpdate every frame with the state's normalised time (1.0 = one play-through; a looping state
// keeps counting), and OnStateExit when it is left. Templates place them on states by the type names
// "Redizad.ModuleStateMachineBehaviour" (fields TargetName, CallOnStateEnter, CallOnStatePlayEnd,
// CallOnStateExit) and "Redizad.StateMachineBehaviourMessager".
#include <string>

#include "platform/media/Animator.h"

namespace platform {
class SceneObject;
}

namespace Redizad {

// Reports to the module through the orchestrator ("OnStateMachineMessage", delivered from UserReady):
// "OnStateEnter", "OnStatePlayEnd" (once per entry) and "OnStateExit", each with TargetName. An empty
// TargetName reports nothing (play-end is still marked as done).
class ModuleStateMachineBehaviour final : public platform::media::StateBehaviour {
public:
    static constexpr const char* kTypeName = "Redizad.ModuleStateMachineBehaviour";
    std::string TargetName;
    bool CallOnStateEnter = false;
    bool CallOnStatePlayEnd = false;
    bool CallOnStateExit = false;
    bool isCalledOnStatePlayEnd = false;

    void OnStateEnter();
    void OnStateUpdate(float normalizedTime);
    void OnStateExit();

    void OnStateEnter(platform::media::Animator&, const platform::media::AnimatorStateInfo&) override { OnStateEnter(); }
    void OnStateUpdate(platform::media::Animator&, const platform::media::AnimatorStateInfo& state) override {
        OnStateUpdate(state.normalizedTime);
    }
    void OnStateExit(platform::media::Animator&, const platform::media::AnimatorStateInfo&) override { OnStateExit(); }
};

// Sends the engine messages "OnStateEnter", "OnStatePlayEnd" and "OnStateExit" to the components of the
// animated object. NOTE: isUpdated is never cleared, so "OnStatePlayEnd" goes out at most once in the
// behaviour's lifetime.
class StateMachineBehaviourMessager final : public platform::media::StateBehaviour {
public:
    static constexpr const char* kTypeName = "Redizad.StateMachineBehaviourMessager";
    bool isUpdated = false;

    void OnStateEnter(platform::SceneObject& animated);
    void OnStateUpdate(platform::SceneObject& animated, float normalizedTime);
    void OnStateExit(platform::SceneObject& animated);

    void OnStateEnter(platform::media::Animator& animator, const platform::media::AnimatorStateInfo&) override {
        OnStateEnter(animator.Owner());
    }
    void OnStateUpdate(platform::media::Animator& animator, const platform::media::AnimatorStateInfo& state) override {
        OnStateUpdate(animator.Owner(), state.normalizedTime);
    }
    void OnStateExit(platform::media::Animator& animator, const platform::media::AnimatorStateInfo&) override {
        OnStateExit(animator.Owner());
    }
};

// Registers both behaviours as state behaviour types for templates.
void RegisterStateMachineBridgeTypes();

}  // namespace Redizad
