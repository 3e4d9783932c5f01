#pragma once
// An animation controller: named states (a motion of a given length, looping or not, at a speed),
// transitions between them (on reaching an exit time and/or on parameter conditions) and state
// behaviours that hear a state being entered, updated every frame with its normalised time
// (1.0 = one play-through; a looping state keeps counting) and exited.
//
// A state's motion may be a sprite clip (frames at a frame rate, which give the state its length):
// while the state runs, the controller shows the frame for its normalised time on its target image
// (the first ui::Image on its object or below it, unless `target` names one); a clip that does not
// loop holds its last frame once its normalised time passes 1. Other motions (a 3D model's) only
// keep the time that their users read.
//
// One layer. Play() and transitions switch at once (no blending): the old state's behaviours hear
// exit, then the new state's hear enter; a state is updated from the frame after its entry. At most
// one transition is taken per frame, so states that lead to each other cannot spin. Behaviours may
// call back into the animator (Play, parameters, new states): a Play during the callbacks is taken at
// the next frame. The controller enters its default state on its first frame; without states it is
// inert.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/ResourceBundle.h"
#include "platform/json/Json.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ObjectRef.h"

namespace platform::media {

class Animator;

struct AnimatorStateInfo {
    std::string name;
    float length = 1;          // seconds of one play-through at speed 1
    float normalizedTime = 0;  // play-throughs done
    bool loop = false;
};

class StateBehaviour {
public:
    virtual ~StateBehaviour() = default;
    virtual void OnStateEnter(Animator& /*animator*/, const AnimatorStateInfo& /*state*/) {}
    virtual void OnStateUpdate(Animator& /*animator*/, const AnimatorStateInfo& /*state*/) {}
    virtual void OnStateExit(Animator& /*animator*/, const AnimatorStateInfo& /*state*/) {}
};

enum class ConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };
enum class ParameterType { Float, Int, Bool, Trigger };

struct AnimatorCondition {
    std::string parameter;
    ConditionMode mode = ConditionMode::If;
    float threshold = 0;
};

struct AnimatorTransition {
    std::string to;
    bool hasExitTime = false;
    float exitTime = 1;  // normalised time of the source state
    std::vector<AnimatorCondition> conditions;
};

struct AnimatorState {
    std::string name;
    float length = 1;
    bool loop = false;
    float speed = 1;
    // A sprite clip's frames, shown one after another over `length` (empty: no sprite motion).
    std::vector<Sprite> frames;
    std::vector<AnimatorTransition> transitions;
    std::vector<std::shared_ptr<StateBehaviour>> behaviours;
};

// A sprite clip as code builds one: a state whose length is frames / frameRate.
struct SpriteClip {
    std::string name;
    std::vector<Sprite> frames;
    float frameRate = 12;
    bool loop = false;
    std::vector<std::shared_ptr<StateBehaviour>> behaviours;
};

class Animator final : public Component {
public:
    static constexpr std::size_t kMaxClipFrames = 4096;

    std::vector<AnimatorState> states;
    std::string defaultState;  // "": the first state
    float speed = 1;
    bool realTime = false;
    ui::ObjectRef<ui::Image> target;  // where sprite clips show; default: the first image on the object or below it

    AnimatorState& AddState(const std::string& name, float length, bool loop = false);
    // Adds a sprite clip as a state; false (nothing added) past kMaxAnimatorStates states, for no
    // frames or more than kMaxClipFrames, or for a frame rate that is not a positive number.
    bool AddClip(SpriteClip clip);
    AnimatorState* FindState(const std::string& name);
    void AddParameter(const std::string& name, ParameterType type, float value = 0);

    // Switches to `state` from `normalizedTime` at the next frame; an unknown state is logged and ignored.
    void Play(const std::string& state, int layer = 0, float normalizedTime = 0);
    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);
    void SetBool(const std::string& name, bool value);
    void SetFloat(const std::string& name, float value);
    void SetInteger(const std::string& name, int value);
    bool GetBool(const std::string& name) const;
    float GetFloat(const std::string& name) const;
    int GetInteger(const std::string& name) const;

    // The current state ("" before the first frame).
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer = 0) const;
    bool IsInState(const std::string& name) const { return current >= 0 && states[current].name == name; }
    // The frame of the current sprite clip shown now (-1 while none is).
    int CurrentFrame() const { return frame; }

    // One step of the state machine by `seconds` (the frame loop does this every frame).
    void Update(float seconds);
    void OnFrame() override;

private:
    struct Parameter {
        ParameterType type = ParameterType::Float;
        float value = 0;
    };
    int IndexOf(const std::string& name) const;
    Parameter* FindParameter(const std::string& name, ParameterType type);
    const Parameter* FindParameter(const std::string& name) const;
    bool Holds(const AnimatorTransition& t, const AnimatorStateInfo& info) const;
    void Enter(int index, float normalizedTime);
    void Exit();
    AnimatorStateInfo InfoOf(int index) const;
    void ShowFrame();

    std::map<std::string, Parameter> parameters;
    int current = -1;
    float stateTime = 0;  // seconds into the current state, speed applied
    int pending = -1;
    float pendingTime = 0;
    bool entered = false;
    int frame = -1;
};

// State behaviour types by name, so templates can place behaviours on states: a factory reads the
// behaviour's own fields from its stored form and returns nullptr when they do not fit.
class StateBehaviourRegistry final {
public:
    using Factory = std::function<std::shared_ptr<StateBehaviour>(const Json& fields)>;
    static void Register(const std::string& typeName, Factory factory);
    static std::shared_ptr<StateBehaviour> Create(const std::string& typeName, const Json& fields);
};

// Reads the template form of an animator's states ("states" field, docs/ui-components.md) within the
// limits below; false (nothing changed) when the value does not fit. ReadSpriteClips reads the older
// sprite-sheet form ("clips") and adds its clips as states.
inline constexpr int kMaxAnimatorStates = 64;
inline constexpr int kMaxStateTransitions = 16;
inline constexpr int kMaxTransitionConditions = 8;
inline constexpr int kMaxStateBehaviours = 8;
inline constexpr int kMaxAnimatorParameters = 64;
bool ReadAnimatorStates(const Json& value, std::vector<AnimatorState>& out);
bool ReadAnimatorParameters(const Json& value, Animator& animator);
bool ReadSpriteClips(const Json& value, Animator& animator);

}  // namespace platform::media
