#pragma once
// Frame-by-frame (sprite-sheet) animation: an animation controller whose states are clips of sprites,
// shown one after another on an image (the first ui::Image on its object or below it). The current
// state's normalized time runs at `speed` on game time (1 = the clip's length); a clip that does not
// loop holds its last frame while its normalized time passes 1. Each state carries state behaviours,
// told when the state is entered (on the first frame step after it started) and on every frame step
// in it. A controller without clips is inert.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/ResourceBundle.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ObjectRef.h"

namespace platform::media {

class SpriteSheetAnimator;

struct SpriteStateInfo {
    std::string name;
    float normalizedTime = 0;
    float length = 0;  // seconds at speed 1
};

// A state behaviour: one instance per state of one controller, living as long as the controller.
class SpriteStateBehaviour {
public:
    virtual ~SpriteStateBehaviour() = default;
    virtual void OnStateEnter(SpriteSheetAnimator& /*animator*/, const SpriteStateInfo& /*state*/) {}
    virtual void OnStateUpdate(SpriteSheetAnimator& /*animator*/, const SpriteStateInfo& /*state*/) {}
};

struct SpriteClip {
    std::string name;
    std::vector<Sprite> frames;
    float frameRate = 12;
    bool loop = false;
    std::vector<std::unique_ptr<SpriteStateBehaviour>> behaviours;
};

class SpriteSheetAnimator final : public Component {
public:
    static constexpr std::size_t kMaxClips = 64;
    static constexpr std::size_t kMaxFrames = 4096;

    float speed = 1;
    ui::ObjectRef<ui::Image> target;  // default: the first image on the object or below it

    // Adds a clip (the first one is the default state, entered at start). False past kMaxClips or
    // kMaxFrames frames, or for an empty clip.
    bool AddClip(SpriteClip clip);
    // Starts `stateName` of layer 0 at `normalizedTime`; an unknown name is logged and ignored.
    void Play(const std::string& stateName, int layer = 0, float normalizedTime = 0);
    // The current state of layer 0 (empty name before there is one).
    SpriteStateInfo CurrentState() const;
    // The frame shown now (-1 before the first frame step).
    int CurrentFrame() const { return frame; }
    const std::vector<SpriteClip>& Clips() const { return clips; }

    // State behaviour types that templates name ("behaviours" of a clip); the factory makes one
    // instance per state.
    using BehaviourFactory = std::function<std::unique_ptr<SpriteStateBehaviour>()>;
    static void RegisterBehaviour(const std::string& typeName, BehaviourFactory factory);
    static std::unique_ptr<SpriteStateBehaviour> CreateBehaviour(const std::string& typeName);

    void OnStart() override;
    void OnFrame() override;

private:
    void Show();
    void Notify(int s, bool enter);
    std::vector<SpriteClip> clips;
    int state = -1;
    float normalizedTime = 0;
    bool entering = false;
    int frame = -1;
};

void RegisterSpriteSheetTypes();

}  // namespace platform::media
