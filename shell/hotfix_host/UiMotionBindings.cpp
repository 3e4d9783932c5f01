// The motion and skeletal components as the module sees them (found with GetComponent("<type name>")):
//   Redizad.ParticleMovement       Play(target, use_pos), isPlaying (read), intervalTime,
//                                  OnArrivePoint (function(id, end); write-only)
//   Redizad.UISkeletonController   DoFadeOut(), DoFadeIn(), StartPlay()
// A handle whose component is gone raises an error in the calling module code.
#include <functional>
#include <stdexcept>

#include "shell/hotfix_host/GeneratedBindings.h"
#include "shell/hotfix_host/LiveComponentHandle.h"
#include "shell/hotfix_host/ModuleHandles.h"
#include "shell/ui/motion/ParticleMovement.h"
#include "shell/ui/skeletal/SkeletalControllers.h"

namespace Redizad {
namespace {

using MovementHandle = LiveHandle<ParticleMovement>;
using SkeletonHandle = LiveHandle<UISkeletonController>;
using ArriveListener = std::function<void(int, bool)>;

}  // namespace

bool BindUiMotion(ModuleRuntime& runtime) {
    WrapComponentType<ParticleMovement>(runtime);
    WrapComponentType<UISkeletonController>(runtime);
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
    return CheckBinding(movement, ParticleMovement::kTypeName) && CheckBinding(skeleton, UISkeletonController::kTypeName);
}

}  // namespace Redizad
