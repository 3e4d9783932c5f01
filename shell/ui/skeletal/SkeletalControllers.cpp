/*
 * Plays animations when their object is enabled and fades them in. UISkeletonController runs a
 * list of skeleton animations on track 0, where each completion event starts the next entry, and
 * can hold the first one frozen for a start delay. SkeletonAnimatorController plays a single
 * animator state and fades the renderer's material instead of a graphic's color. In both, OnStart
 * finds the components and sets inited, and enabling before that does nothing.
 */
#include "shell/ui/skeletal/SkeletalControllers.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/media/Tween.h"

namespace Redizad {

using namespace platform::media;

// ---- UISkeletonController ---------------------------------------------------------------------------

UISkeletonController::UISkeletonController() {
    // The name must match the string that StartPlay passes to Invoke and CancelInvoke.
    RegisterMethod("DelayStartPlay", [this](const std::string&) { DelayStartPlay(); });
}

AnimationState* UISkeletonController::animationState() const {
    auto* g = skeletonGraphic.Get();
    return g && !skeletonGraphic.IsGone() ? &g->state : nullptr;
}

void UISkeletonController::OnStart() {
    skeletonGraphic = Owner().GetComponent<SkeletonGraphic>();
    if (auto* state = animationState()) {
        completeSubscription = state->onComplete.AddListener([this](const TrackEntry& e) { OnComplete(e); });
    } else {
        platform::Log::Warning("UISkeletonController: no skeleton graphic on " + Owner().Name() + "; nothing plays");
    }
    // Must be set before StartPlay, because Fade returns early while it is false and the first
    // fade-in would be skipped.
    inited = true;
    StartPlay();
}

void UISkeletonController::OnEnabled() {
    if (inited) StartPlay();
}

// Restarts the list from its first entry. Without a delay PlayStep takes over; with one, the first
// animation is set here with a time scale of 0, so it shows its first frame until DelayStartPlay
// releases it. The frozen path uses delaySlotsToSetupPose, while PlayStep uses slotsToSetupPose.
void UISkeletonController::StartPlay() {
    DoFadeIn();
    animationIdx = 0;
    // A re-enable during the frozen first frame starts the delay afresh: the earlier call must not
    // release the new frozen frame early.
    CancelInvoke("DelayStartPlay");
    if (startDelay <= 0) {
        PlayStep();
        return;
    }
    AnimationState* state = animationState();
    if (!state) return;
    if (animations.empty()) {
        platform::Log::Warning("UISkeletonController: a start delay needs at least one animation; nothing plays");
        return;
    }
    if (delaySlotsToSetupPose) skeletonGraphic->skeleton.SetSlotsToSetupPose();
    state->ClearTracks();
    if (TrackEntry* entry = state->SetAnimation(0, animations[0].name, animations[0].loop)) {
        entry->animationStart = 0;
        entry->timeScale = 0;
    }
    Invoke("DelayStartPlay", startDelay);
}

// An index past the end returns before the tracks are cleared, so the last animation stays on
// track 0 and, if it loops, goes on looping.
void UISkeletonController::PlayStep() {
    if (animationIdx < 0 || animationIdx >= static_cast<int>(animations.size())) return;
    AnimationState* state = animationState();
    if (!state) return;
    if (slotsToSetupPose) skeletonGraphic->skeleton.SetSlotsToSetupPose();
    state->ClearTracks();
    const SkeletonAnim& a = animations[animationIdx];
    if (TrackEntry* entry = state->SetAnimation(0, a.name, a.loop)) entry->timeScale = 1;
}

// With two animations, the first completion moves the index from 0 to 1 and plays the second; the
// next moves it to 2, where PlayStep does nothing.
void UISkeletonController::OnComplete(const TrackEntry&) {
    animationIdx += 1;
    PlayStep();
}

// Only restores the speed of the entry already on track 0, so the animation continues from its
// frozen frame and is not set again.
void UISkeletonController::DelayStartPlay() {
    AnimationState* state = animationState();
    if (TrackEntry* entry = state ? state->GetCurrent(0) : nullptr) entry->timeScale = 1;
}

// Sets the start color at once, then tweens alpha to the target in real time. With alphaTime at 0
// or below, the color is left as it is.
void UISkeletonController::Fade(platform::Color from, float to) {
    auto* g = skeletonGraphic.Get();
    if (!inited || alphaTime <= 0 || !g || skeletonGraphic.IsGone()) return;
    Tweens::Kill(g);
    g->color = from;
    Tweens::FadeTo(g, to, alphaTime).SetRealTime();
}

void UISkeletonController::DoFadeIn() { Fade(colorAlphaZero, 1); }

void UISkeletonController::DoFadeOut() { Fade({1, 1, 1, 1}, 0); }

// ---- SkeletonAnimatorController ---------------------------------------------------------------------

void SkeletonAnimatorController::OnStart() {
    animator = Owner().GetComponent<Animator>();
    meshRenderer = Owner().GetComponent<platform::MeshRenderer>();
    inited = true;
}

void SkeletonAnimatorController::OnEnabled() {
    if (inited) StartPlay();
}

void SkeletonAnimatorController::StartPlay() {
    auto* a = animator.Get();
    if (!a || animator.IsGone()) return;
    a->Play(startAnim, 0, 0);
    DoFadeIn();
}

void SkeletonAnimatorController::Fade(platform::Color from, float to) {
    auto* r = meshRenderer.Get();
    if (alphaTime <= 0 || !r || meshRenderer.IsGone()) return;
    Tweens::Kill(r);
    // The fade writes to the shared material, so whatever else uses that material fades too. The
    // lambdas hold the shared pointer, which keeps the material alive while the tween runs.
    std::shared_ptr<platform::Material> material = r->sharedMaterial;
    material->color = from;
    Tweens::FloatTo([material] { return material->color.a; }, [material](float v) { material->color.a = v; }, to, alphaTime, r)
        .SetRealTime();
}

void SkeletonAnimatorController::DoFadeIn() { Fade(colorAlphaZero, 1); }

void SkeletonAnimatorController::DoFadeOut() { Fade({1, 1, 1, 1}, 0); }

// ---- Template types -----------------------------------------------------------------------------------

void RegisterSkeletalTypes() {
    using platform::ComponentRegistry;
    using C = UISkeletonController;
    ComponentRegistry::Register<C>(C::kTypeName)
        .Field("alphaTime", &C::alphaTime)
        .Field("startDelay", &C::startDelay)
        .Field("slotsToSetupPose", &C::slotsToSetupPose)
        .Field("delaySlotsToSetupPose", &C::delaySlotsToSetupPose)
        .Field("animations", [](platform::Component& c, const platform::Json& v) {
            // Too many entries, a missing name or an unreadable loop flag rejects the whole field,
            // and the earlier list stays. A missing loop means false: [{"name": "in"}, {"name":
            // "idle", "loop": true}] plays "in" once, then loops "idle".
            if (!v.is_array() || v.size() > C::kMaxAnimations) return false;
            std::vector<C::SkeletonAnim> list;
            for (const auto& a : v) {
                if (!a.is_object() || !a.contains("name") || !a["name"].is_string()) return false;
                C::SkeletonAnim anim{a["name"].get<std::string>(), false};
                if (a.contains("loop") && !platform::detail::ReadField(a["loop"], anim.loop)) return false;
                list.push_back(std::move(anim));
            }
            static_cast<C&>(c).animations = std::move(list);
            return true;
        });
    using A = SkeletonAnimatorController;
    ComponentRegistry::Register<A>(A::kTypeName).Field("startAnim", &A::startAnim).Field("alphaTime", &A::alphaTime);
}

}  // namespace Redizad
