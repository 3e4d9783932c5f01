/*
 * Runs a small state machine on a clock and shows sprite frames as it goes. Setters, Play() and
 * the template readers only store data. Update() acts on it, first settling which state runs, then
 * advancing stateTime, drawing, calling behaviours and trying transitions. States are addressed by
 * their index in the public `states` vector, so current and pending are checked again on each
 * update. Enter() and Exit() are the two steps of every switch, and behaviours get an info
 * snapshot taken before the first of them is called. The readers at the end turn JSON into the
 * same structures and refuse values that are malformed or over the limits.
 */
#include "platform/media/Animator.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UiTypes.h"

namespace platform::media {

// The returned reference points into `states`, so it is good only until the vector next grows.
// Neither the state limit nor a repeated name is checked here; AddClip() and the readers check the
// limit themselves.
AnimatorState& Animator::AddState(const std::string& name, float length, bool loop) {
    AnimatorState s;
    s.name = name;
    s.length = length;
    s.loop = loop;
    states.push_back(std::move(s));
    return states.back();
}

bool Animator::AddClip(SpriteClip clip) {
    // Writing the rate test as !(rate > 0) also refuses NaN, which a plain rate <= 0 would let
    // through. The finite check then refuses infinity, which would give a clip of length 0.
    if (states.size() >= static_cast<std::size_t>(kMaxAnimatorStates) || clip.frames.empty() ||
        clip.frames.size() > kMaxClipFrames || !(clip.frameRate > 0) || !std::isfinite(clip.frameRate)) {
        return false;
    }
    // The length is worked out before the frames are moved away: 24 frames at 12 per second give 2
    // seconds. The reference stays good because nothing else is added before the moves below.
    AnimatorState& s = AddState(clip.name, static_cast<float>(clip.frames.size()) / clip.frameRate, clip.loop);
    s.frames = std::move(clip.frames);
    s.behaviours = std::move(clip.behaviours);
    return true;
}

// The pointer goes stale as soon as `states` is resized, so look the state up again after adding
// any.
AnimatorState* Animator::FindState(const std::string& name) {
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &states[i];
}

// Names need not be unique. The first match wins, so a later state with the same name cannot be
// reached by name.
int Animator::IndexOf(const std::string& name) const {
    for (int i = 0; i < static_cast<int>(states.size()); ++i) {
        if (states[i].name == name) return i;
    }
    return -1;
}

void Animator::AddParameter(const std::string& name, ParameterType type, float value) {
    // The limit applies to new names only. Adding a name that exists replaces its type and value,
    // even when the table is full.
    if (parameters.size() >= static_cast<std::size_t>(kMaxAnimatorParameters) && !parameters.count(name)) {
        Log::Warning("Animator: too many parameters; \"" + name + "\" not added");
        return;
    }
    parameters[name] = {type, value};
}

Animator::Parameter* Animator::FindParameter(const std::string& name, ParameterType type) {
    auto it = parameters.find(name);
    // Setters must match the declared type, so SetFloat() on a Bool parameter is logged and
    // changes nothing. The const overload below ignores the type and logs nothing, as it serves
    // the getters and Holds(), which runs every frame.
    if (it == parameters.end() || it->second.type != type) {
        Log::Warning("Animator: no parameter \"" + name + "\" of that type");
        return nullptr;
    }
    return &it->second;
}

const Animator::Parameter* Animator::FindParameter(const std::string& name) const {
    auto it = parameters.find(name);
    return it == parameters.end() ? nullptr : &it->second;
}

void Animator::Play(const std::string& state, int /*layer*/, float normalizedTime) {
    const int i = IndexOf(state);
    if (i < 0) {
        Log::Warning("Animator: no state \"" + state + "\"; nothing played");
        return;
    }
    // Only the request is stored, as an index, and Update() performs the switch. A second Play()
    // before that replaces the first.
    pending = i;
    // Negative times start at 0. NaN does too, because std::max keeps its first argument when the
    // comparison is false.
    pendingTime = std::max(0.0f, normalizedTime);
}

// A trigger stays set until a transition that names it is taken or ResetTrigger() clears it, so it
// may be set well before a state that listens for it is entered.
void Animator::SetTrigger(const std::string& name) {
    if (auto* p = FindParameter(name, ParameterType::Trigger)) p->value = 1;
}
void Animator::ResetTrigger(const std::string& name) {
    if (auto* p = FindParameter(name, ParameterType::Trigger)) p->value = 0;
}
void Animator::SetBool(const std::string& name, bool value) {
    if (auto* p = FindParameter(name, ParameterType::Bool)) p->value = value ? 1.0f : 0.0f;
}
void Animator::SetFloat(const std::string& name, float value) {
    if (auto* p = FindParameter(name, ParameterType::Float)) p->value = value;
}
void Animator::SetInteger(const std::string& name, int value) {
    if (auto* p = FindParameter(name, ParameterType::Int)) p->value = static_cast<float>(value);
}
// The getters read a parameter of whatever type through its float value, so a trigger or a
// non-zero number reads as true here. An unknown name gives false or 0.
bool Animator::GetBool(const std::string& name) const {
    const auto* p = FindParameter(name);
    return p && p->value != 0;
}
float Animator::GetFloat(const std::string& name) const {
    const auto* p = FindParameter(name);
    return p ? p->value : 0;
}
int Animator::GetInteger(const std::string& name) const {
    const auto* p = FindParameter(name);
    // The cast drops the fraction, so a Float parameter of 2.9 reads as 2.
    return p ? static_cast<int>(p->value) : 0;
}

// stateTime belongs to the current state, so the normalised time means something only when index
// is the current one. An index out of range, such as the -1 of no state, gives the default info
// with an empty name.
AnimatorStateInfo Animator::InfoOf(int index) const {
    AnimatorStateInfo info;
    if (index < 0 || index >= static_cast<int>(states.size())) return info;
    const AnimatorState& s = states[index];
    info.name = s.name;
    info.length = s.length;
    info.loop = s.loop;
    // With stateTime 3 and length 2 this is 1.5. A state of length 0 counts as played through,
    // which avoids the division and lets its exit time of 1 hold at once.
    info.normalizedTime = s.length > 0 ? stateTime / s.length : 1;
    return info;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int /*layer*/) const { return InfoOf(current); }

// The exit time and all conditions must hold together. The time comes from the caller's snapshot,
// but parameters are read live, so a value set in OnStateUpdate counts in the same frame.
bool Animator::Holds(const AnimatorTransition& t, const AnimatorStateInfo& info) const {
    // A looping state's time keeps growing, so an exit time of 0.5 also holds at 1.2; it is a
    // lower bound, not a moment in each loop.
    if (t.hasExitTime && info.normalizedTime < t.exitTime) return false;
    // Without an exit time or a condition there is nothing to wait for, and the transition is
    // treated as one that does not fire.
    if (!t.hasExitTime && t.conditions.empty()) return false;
    for (const auto& c : t.conditions) {
        const Parameter* p = FindParameter(c.parameter);
        // A condition on a parameter that does not exist fails whatever its mode, IfNot and
        // NotEqual included.
        if (!p) return false;
        bool ok = false;
        switch (c.mode) {
        case ConditionMode::If: ok = p->value != 0; break;
        case ConditionMode::IfNot: ok = p->value == 0; break;
        case ConditionMode::Greater: ok = p->value > c.threshold; break;
        case ConditionMode::Less: ok = p->value < c.threshold; break;
        case ConditionMode::Equals: ok = p->value == c.threshold; break;
        case ConditionMode::NotEqual: ok = p->value != c.threshold; break;
        }
        if (!ok) return false;
    }
    return true;
}

// The index must be valid; callers check it first. The start is given in play-throughs and kept in
// seconds: 0.5 of a 2-second state sets stateTime to 1.
void Animator::Enter(int index, float normalizedTime) {
    current = index;
    stateTime = normalizedTime * states[index].length;
    // Forgetting the shown frame makes ShowFrame() set the sprite even if the new clip starts at
    // the index the old one stopped at.
    frame = -1;
    ShowFrame();
    const AnimatorStateInfo info = InfoOf(index);
    // A copy: a behaviour may change the animator's states while it is called.
    const auto behaviours = states[index].behaviours;
    for (const auto& b : behaviours) b->OnStateEnter(*this, info);
}

void Animator::Exit() {
    if (current < 0) return;
    // The info is taken while current is still valid. current is then cleared before the
    // callbacks, so a behaviour that asks for the current state during OnStateExit gets an empty
    // name.
    const AnimatorStateInfo info = InfoOf(current);
    const auto behaviours = states[current].behaviours;
    current = -1;
    for (const auto& b : behaviours) b->OnStateExit(*this, info);
}

void Animator::Update(float seconds) {
    if (states.empty()) return;
    // `states` is public and may have shrunk since the last update, so indices past its end are
    // dropped before they are used.
    if (pending >= static_cast<int>(states.size())) pending = -1;
    if (current >= static_cast<int>(states.size())) current = -1;
    // The default state is entered once. A Play() made before the first update takes its place, so
    // the default state's behaviours hear nothing.
    if (!entered && pending < 0) {
        entered = true;
        int first = defaultState.empty() ? 0 : IndexOf(defaultState);
        if (first < 0) {
            Log::Warning("Animator: no default state \"" + defaultState + "\"; the first state runs");
            first = 0;
        }
        Enter(first, 0);
        return;
    }
    if (pending >= 0) {
        entered = true;
        const int next = pending;
        // Cleared before the callbacks run, so a Play() made by one of them stays pending for the
        // next update instead of being wiped.
        pending = -1;
        Exit();
        Enter(next, pendingTime);
        return;
    }
    if (current < 0) return;
    // Both speeds multiply: 0.1 seconds at animator speed 2 and state speed 0.5 adds 0.1. A speed
    // of 0 holds the state where it is, though its behaviours are still updated.
    stateTime += seconds * speed * states[current].speed;
    ShowFrame();
    const AnimatorStateInfo info = InfoOf(current);
    const auto behaviours = states[current].behaviours;
    for (const auto& b : behaviours) b->OnStateUpdate(*this, info);
    // The behaviours may have called Play() or changed the states. A pending Play() wins over
    // transitions, and a current index that no longer fits must not be read below.
    if (pending >= 0 || current < 0 || current >= static_cast<int>(states.size())) return;
    // Copied because the loop still uses the transition while Exit() and Enter() call behaviours,
    // which may resize `states`.
    const auto transitions = states[current].transitions;
    for (const auto& t : transitions) {
        if (!Holds(t, info)) continue;
        const int next = IndexOf(t.to);
        // A target that does not exist is passed over before any trigger is consumed, and the next
        // transition gets its chance.
        if (next < 0) continue;
        // Only triggers named by the transition being taken are used up; others stay set. This
        // comes before Exit(), so a trigger that a behaviour sets again during the switch is kept.
        for (const auto& c : t.conditions) {
            auto it = parameters.find(c.parameter);
            if (it != parameters.end() && it->second.type == ParameterType::Trigger) it->second.value = 0;
        }
        Exit();
        Enter(next, 0);
        break;
    }
}

void Animator::ShowFrame() {
    // A state without frames leaves the image with the sprite it already has, and since Enter()
    // reset it, CurrentFrame() stays -1.
    if (current < 0 || states[current].frames.empty()) return;
    const AnimatorState& s = states[current];
    const int n = static_cast<int>(s.frames.size());
    // A speed from outside may make the time anything; the frame index stays in range regardless.
    const float t = InfoOf(current).normalizedTime;
    double position = std::isfinite(t) && t > 0 ? t : 0;
    // With 4 frames, a looping clip at time 2.6 keeps 0.6, and 0.6 * 4 = 2.4 shows frame 2. A clip
    // that does not loop stops at 1.0, which gives 4 and is clamped to the last frame, 3.
    position = s.loop ? position - std::floor(position) : std::min(position, 1.0);
    const int wanted = std::clamp(static_cast<int>(std::floor(position * n)), 0, n - 1);
    // Most updates fall within the same frame, and returning here spares them the image lookup.
    if (wanted == frame) return;
    ui::Image* image = target.Get(Owner());
    if (!image) image = Owner().GetComponentInChildren<ui::Image>();
    if (image) image->SetSprite(s.frames[static_cast<std::size_t>(wanted)]);
    // Recorded even when no image was found, so CurrentFrame() still follows the clip and the
    // search is repeated only when the frame changes.
    frame = wanted;
}

void Animator::OnFrame() {
    Engine& e = Engine::Get();
    Update(realTime ? e.UnscaledDeltaTime() : e.DeltaTime());
}

// ---- Behaviour types and the template form ----------------------------------------------------------

namespace {

// The map is built on first use, so types can be registered from static initialisers of other
// files whatever order those run in.
std::map<std::string, StateBehaviourRegistry::Factory>& Factories() {
    static std::map<std::string, StateBehaviourRegistry::Factory> factories;
    return factories;
}

// Only the parameter name is required. Without a mode the condition is If, and without a threshold
// it compares with 0, while an unknown mode word refuses the whole value. Whether the parameter
// exists is left for Holds() to find out.
bool ReadCondition(const Json& v, AnimatorCondition& out) {
    static const std::pair<const char*, ConditionMode> kModes[] = {
        {"if", ConditionMode::If},         {"ifNot", ConditionMode::IfNot},   {"greater", ConditionMode::Greater},
        {"less", ConditionMode::Less},     {"equals", ConditionMode::Equals}, {"notEqual", ConditionMode::NotEqual}};
    if (!v.is_object() || !v.contains("parameter") || !v["parameter"].is_string()) return false;
    out.parameter = v["parameter"].get<std::string>();
    if (v.contains("mode")) {
        if (!v["mode"].is_string()) return false;
        const auto word = v["mode"].get<std::string>();
        auto it = std::find_if(std::begin(kModes), std::end(kModes), [&](const auto& m) { return word == m.first; });
        if (it == std::end(kModes)) return false;
        out.mode = it->second;
    }
    return !v.contains("threshold") || detail::ReadField(v["threshold"], out.threshold);
}

// The target is kept as a name and looked up when the transition is taken, so a state may lead to
// one that comes later in the list.
bool ReadTransition(const Json& v, AnimatorTransition& out) {
    if (!v.is_object() || !v.contains("to") || !v["to"].is_string()) return false;
    out.to = v["to"].get<std::string>();
    if (v.contains("exitTime")) {
        if (!detail::ReadField(v["exitTime"], out.exitTime)) return false;
        // The presence of the field turns the exit time on; an exitTime of 0 is therefore a real
        // exit time that holds at once.
        out.hasExitTime = true;
    }
    if (!v.contains("conditions")) return true;
    const Json& list = v["conditions"];
    if (!list.is_array() || list.size() > static_cast<std::size_t>(kMaxTransitionConditions)) return false;
    for (const auto& c : list) {
        AnimatorCondition condition;
        if (!ReadCondition(c, condition)) return false;
        out.conditions.push_back(std::move(condition));
    }
    return true;
}

// A sprite clip's frames ([sprite, ...]) and frame rate; the clip's length replaces the state's.
bool ReadFrames(const Json& v, AnimatorState& out) {
    float frameRate = 12;
    if (v.contains("frameRate") && (!detail::ReadField(v["frameRate"], frameRate) || !(frameRate > 0))) return false;
    // The caller must have checked that "frames" exists, since indexing a const Json with a
    // missing key is undefined.
    const Json& list = v["frames"];
    if (!list.is_array() || list.empty() || list.size() > Animator::kMaxClipFrames) return false;
    for (const Json& f : list) {
        std::optional<Sprite> sprite;
        if (!ui::ReadSpriteField(f, sprite)) return false;
        // A frame not found yet keeps its place, so the timing of the others stays.
        out.frames.push_back(sprite ? *sprite : Sprite{});
    }
    // Six frames at the default rate of 12 give 0.5 seconds.
    out.length = static_cast<float>(out.frames.size()) / frameRate;
    return true;
}

// Behaviours: [{"type": t, "fields": {...}}, ...] or, for those without fields, [t, ...].
bool ReadBehaviours(const Json& list, AnimatorState& out) {
    if (!list.is_array() || list.size() > static_cast<std::size_t>(kMaxStateBehaviours)) return false;
    for (const auto& b : list) {
        const bool named = b.is_string();
        if (!named && (!b.is_object() || !b.contains("type") || !b["type"].is_string())) return false;
        const Json fields = !named && b.contains("fields") ? b["fields"] : Json::object();
        if (!fields.is_object()) return false;
        auto behaviour = StateBehaviourRegistry::Create((named ? b : b["type"]).get<std::string>(), fields);
        // An unknown type or unfit fields lose only that behaviour, and Create() has logged it. A
        // badly shaped entry, by contrast, refuses the whole list.
        if (behaviour) out.behaviours.push_back(std::move(behaviour));
    }
    return true;
}

// May leave `out` half filled when it returns false, so callers read into a temporary state and
// discard it on failure.
bool ReadState(const Json& v, AnimatorState& out) {
    if (!v.is_object() || !v.contains("name") || !v["name"].is_string()) return false;
    out.name = v["name"].get<std::string>();
    if (v.contains("length") && (!detail::ReadField(v["length"], out.length) || out.length < 0)) return false;
    if (v.contains("loop") && !detail::ReadField(v["loop"], out.loop)) return false;
    if (v.contains("speed") && !detail::ReadField(v["speed"], out.speed)) return false;
    // Must come after "length" is read, because ReadFrames() overwrites the length with the one
    // the clip gives.
    if (v.contains("frames") && !ReadFrames(v, out)) return false;
    if (v.contains("transitions")) {
        const Json& list = v["transitions"];
        if (!list.is_array() || list.size() > static_cast<std::size_t>(kMaxStateTransitions)) return false;
        for (const auto& t : list) {
            AnimatorTransition transition;
            if (!ReadTransition(t, transition)) return false;
            out.transitions.push_back(std::move(transition));
        }
    }
    return !v.contains("behaviours") || ReadBehaviours(v["behaviours"], out);
}

}  // namespace

void StateBehaviourRegistry::Register(const std::string& typeName, Factory factory) {
    // Registering a name again replaces its factory; behaviours already created are not touched.
    Factories()[typeName] = std::move(factory);
}

std::shared_ptr<StateBehaviour> StateBehaviourRegistry::Create(const std::string& typeName, const Json& fields) {
    auto it = Factories().find(typeName);
    if (it == Factories().end()) {
        Log::Warning("Animator: unknown state behaviour type " + typeName + "; skipped");
        return nullptr;
    }
    auto behaviour = it->second(fields);
    if (!behaviour) Log::Warning("Animator: the fields of state behaviour " + typeName + " do not fit; skipped");
    return behaviour;
}

bool ReadAnimatorStates(const Json& value, std::vector<AnimatorState>& out) {
    if (!value.is_array() || value.size() > static_cast<std::size_t>(kMaxAnimatorStates)) return false;
    // Everything is read into a local list first, so one bad state leaves `out` as it was.
    std::vector<AnimatorState> list;
    for (const auto& v : value) {
        AnimatorState state;
        if (!ReadState(v, state)) return false;
        list.push_back(std::move(state));
    }
    out = std::move(list);
    return true;
}

bool ReadSpriteClips(const Json& value, Animator& animator) {
    // [{"name": n, "frames": [...], "frameRate": 12, "loop": false, "behaviours": [type, ...]}]: the
    // name may be left out ("").
    if (!value.is_array() || animator.states.size() + value.size() > static_cast<std::size_t>(kMaxAnimatorStates)) return false;
    // Clips are gathered here and appended only once all have been read, so a bad one adds nothing
    // to the animator.
    std::vector<AnimatorState> clips;
    for (const Json& item : value) {
        if (!item.is_object() || !item.contains("frames")) return false;
        Json state = item;
        // ReadState() insists on a name, so a missing one is filled in on a copy of the item.
        // Several unnamed clips share the empty name, and a lookup by it finds the first.
        if (!state.contains("name")) state["name"] = "";
        AnimatorState clip;
        if (!ReadState(state, clip)) return false;
        clips.push_back(std::move(clip));
    }
    for (auto& clip : clips) animator.states.push_back(std::move(clip));
    return true;
}

bool ReadAnimatorParameters(const Json& value, Animator& animator) {
    static const std::pair<const char*, ParameterType> kTypes[] = {{"float", ParameterType::Float},
                                                                   {"int", ParameterType::Int},
                                                                   {"bool", ParameterType::Bool},
                                                                   {"trigger", ParameterType::Trigger}};
    if (!value.is_array() || value.size() > static_cast<std::size_t>(kMaxAnimatorParameters)) return false;
    for (const auto& p : value) {
        if (!p.is_object() || !p.contains("name") || !p["name"].is_string() || !p.contains("type") || !p["type"].is_string()) {
            return false;
        }
        const auto word = p["type"].get<std::string>();
        auto it = std::find_if(std::begin(kTypes), std::end(kTypes), [&](const auto& t) { return word == t.first; });
        if (it == std::end(kTypes)) return false;
        float number = 0;
        if (p.contains("value")) {
            bool flag = false;
            // A boolean is stored as 1 or 0 whatever the declared type, so {"type": "trigger",
            // "value": true} starts already set. Without a value the parameter starts at 0.
            if (p["value"].is_boolean() && detail::ReadField(p["value"], flag)) number = flag ? 1.0f : 0.0f;
            else if (!detail::ReadField(p["value"], number)) return false;
        }
        animator.AddParameter(p["name"].get<std::string>(), it->second, number);
    }
    return true;
}

}  // namespace platform::media
