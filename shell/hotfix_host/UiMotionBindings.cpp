// The motion and skeletal components as the module sees them (found with GetComponent("<type name>")):
//   Redizad.ParticleMovement       Play(target, use_pos), isPlaying (read), intervalTime,
//                                  OnArrivePoint (function(id, end); write-only)
//   Redizad.UISkeletonController   DoFadeOut(), DoFadeIn(), StartPlay()
//   Redizad.SpriteAnimPlayer       Play(replay), Pause(), Stop(), speed, playOnAwake, animator and
//                                  spriteRenderer (read: their Component handles, nil when none) and the
//                                  events playStarted, playCompleted (function(animator); write-only, the
//                                  module's one listener of each: assigning replaces it, nil removes it)
// A handle whose component is gone raises an error in the calling module code.
#include <functional>
#include <optional>
#include <stdexcept>

#include "shell/hotfix_host/GeneratedBindings.h"
#include "shell/hotfix_host/LiveComponentHandle.h"
#include "shell/hotfix_host/ModuleHandles.h"
#include "platform/media/Animator.h"
#include "shell/ui/animation/SpriteAnimPlayer.h"
#include "shell/ui/motion/ParticleMovement.h"
#include "shell/ui/skeletal/SkeletalControllers.h"

namespace Redizad {
namespace {

using MovementHandle = LiveHandle<ParticleMovement>;
using SkeletonHandle = LiveHandle<UISkeletonController>;
using ArriveListener = std::function<void(int, bool)>;
using PlayerHandle = LiveHandle<SpriteAnimPlayer>;
using PlayListener = std::function<void(std::optional<ComponentHandle>)>;

// The module's listener of each event of one player, ended with the player's object.
class ModulePlayListeners final : public platform::Component {
public:
    platform::Subscription started, completed;
};

auto PlayEvent(platform::ui::Event<platform::media::Animator*> SpriteAnimPlayer::*event,
               platform::Subscription ModulePlayListeners::*slot) {
    return [event, slot](PlayerHandle& h, PlayListener f) {
        SpriteAnimPlayer& player = h.Live();
        auto* keeper = player.Owner().GetComponent<ModulePlayListeners>();
        if (!keeper) keeper = player.Owner().AddComponent<ModulePlayListeners>();
        keeper->*slot = {};
        if (!f) return;
        keeper->*slot = (player.*event).AddListener([f = std::move(f)](platform::media::Animator* a) {
            f(a ? std::optional<ComponentHandle>(ComponentHandle{a}) : std::nullopt);
        });
    };
}

std::optional<ComponentHandle> HandleOf(platform::Component* c) {
    if (!c) return std::nullopt;
    return ComponentHandle{c};
}

bool BindSpriteAnimPlayer(interp::Domain& d) {
    using P = SpriteAnimPlayer;
    auto none = [](const PlayerHandle&) { return PlayListener{}; };
    auto b = d.BindType<PlayerHandle>(P::kTypeName)
                 .Method("Play", [](PlayerHandle& h, bool replay) { h.Live().Play(replay); })
                 .Method("Pause", [](PlayerHandle& h) { h.Live().Pause(); })
                 .Method("Stop", [](PlayerHandle& h) { h.Live().Stop(); })
                 .Property("speed", [](const PlayerHandle& h) { return h.Live().speed; },
                           [](PlayerHandle& h, float v) { h.Live().speed = v; })
                 .Property("playOnAwake", [](const PlayerHandle& h) { return h.Live().playOnAwake; },
                           [](PlayerHandle& h, bool v) { h.Live().playOnAwake = v; })
                 .Property("animator", [](const PlayerHandle& h) { return HandleOf(h.Live().animator()); })
                 .Property("spriteRenderer", [](const PlayerHandle& h) { return HandleOf(h.Live().spriteRenderer()); })
                 .Property("playStarted", none, PlayEvent(&P::playStarted, &ModulePlayListeners::started))
                 .Property("playCompleted", none, PlayEvent(&P::playCompleted, &ModulePlayListeners::completed));
    return CheckBinding(b, P::kTypeName);
}

}  // namespace

bool BindUiMotion(ModuleRuntime& runtime) {
    WrapComponentType<ParticleMovement>(runtime);
    WrapComponentType<UISkeletonController>(runtime);
    WrapComponentType<SpriteAnimPlayer>(runtime);
    auto& d = runtime.Domain();
    auto movement =
        d.BindType<MovementHandle>(ParticleMovement::kTypeName)
            .Method("Play",
                    [](MovementHandle& h, SceneObjectHandle target, bool usePos) {
                        platform::SceneObject* t = target.Live();
                        if (!t) throw std::runtime_error("ParticleMovement.Play: the target is gone");
                        h.Live().Play(t, usePos);
                    })
            .Property("isPlaying", [](const MovementHandle& h) { return h.Live().isPlaying(); })
            .Property("intervalTime", [](const MovementHandle& h) { return h.Live().intervalTime; },
                      [](MovementHandle& h, float v) { h.Live().intervalTime = v; })
            .Property("OnArrivePoint", [](const MovementHandle&) { return ArriveListener{}; },
                      [](MovementHandle& h, ArriveListener f) { h.Live().OnArrivePoint = std::move(f); });
    auto skeleton = d.BindType<SkeletonHandle>(UISkeletonController::kTypeName)
                        .Method("DoFadeOut", [](SkeletonHandle& h) { h.Live().DoFadeOut(); })
                        .Method("DoFadeIn", [](SkeletonHandle& h) { h.Live().DoFadeIn(); })
                        .Method("StartPlay", [](SkeletonHandle& h) { h.Live().StartPlay(); });
    return CheckBinding(movement, ParticleMovement::kTypeName) && CheckBinding(skeleton, UISkeletonController::kTypeName) &&
           BindSpriteAnimPlayer(d);
}

}  // namespace Redizad
