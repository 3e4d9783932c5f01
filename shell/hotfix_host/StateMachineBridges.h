#pragma once
// Two animation-state behaviours that report the progress of the animation state they are placed on.
// The animation controller calls OnStateEnter when the state is entered, OnStateUpdate every frame
// with the state's normalised time (1.0 = one play-through; a looping state keeps counting), and
// OnStateExit when it is left.
#include <string>

namespace platform {
class SceneObject;
}

namespace Redizad {

// Reports to the module through the orchestrator ("OnStateMachineMessage", delivered from UserReady):
// "OnStateEnter", "OnStatePlayEnd" (once per entry) and "OnStateExit", each with TargetName. An empty
// TargetName reports nothing (play-end is still marked as done).
class ModuleStateMachineBehaviour {
public:
    std::string TargetName;
    bool CallOnStateEnter = false;
    bool CallOnStatePlayEnd = false;
    bool CallOnStateExit = false;
    bool isCalledOnStatePlayEnd = false;

    void OnStateEnter();
    void OnStateUpdate(float normalizedTime);
    void OnStateExit();
};

// Sends the engine messages "OnStateEnter", "OnStatePlayEnd" and "OnStateExit" to the components of the
// animated object. NOTE: isUpdated is never cleared, so "OnStatePlayEnd" goes out at most once in the
// behaviour's lifetime.
class StateMachineBehaviourMessager {
public:
    bool isUpdated = false;

    void OnStateEnter(platform::SceneObject& animated);
    void OnStateUpdate(platform::SceneObject& animated, float normalizedTime);
    void OnStateExit(platform::SceneObject& animated);
};

}  // namespace Redizad
