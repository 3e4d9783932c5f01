#pragma once
// Controllers of skeletal animations that restart whenever their object is enabled again, so a
// screen shown a second time replays its animation:
//   UISkeletonController         plays a list of animations one after another on a UI skeleton
//                                graphic (track 0), optionally frozen on the first frame for
//                                startDelay seconds, fading the graphic in on real time
//   SkeletonAnimatorController   restarts a named state of the animation controller on its object
//                                and fades the mesh renderer's shared material in (every renderer
//                                sharing that material fades with it)
// Fades run on real time, unaffected by the game's time scale; alphaTime <= 0 turns them off.
#include <string>
#include <vector>

#include "platform/core/Signal.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Scene3D.h"
#include "platform/media/Animator.h"
#include "platform/media/Skeleton.h"

namespace Redizad {

class UISkeletonController final : public platform::Component {
public:
    static constexpr const char* kTypeName = "Redizad.UISkeletonController";
    struct SkeletonAnim {
        std::string name;
        bool loop = false;
    };
    static constexpr platform::Color colorAlphaZero{1, 1, 1, 0};
    static constexpr std::size_t kMaxAnimations = 64;

    float alphaTime = 0.3f;
    float startDelay = 0;
    std::vector<SkeletonAnim> animations;
    bool slotsToSetupPose = false;
    bool delaySlotsToSetupPose = false;
    int animationIdx = 0;
    bool inited = false;
    platform::Handle<platform::media::SkeletonGraphic> skeletonGraphic;

    UISkeletonController();
    void StartPlay();
    void DoFadeIn();
    void DoFadeOut();
    void DelayStartPlay();

    void OnStart() override;
    void OnEnabled() override;

private:
    platform::media::AnimationState* animationState() const;
    void PlayStep();
    void Fade(platform::Color from, float to);
    void OnComplete(const platform::media::TrackEntry& entry);
    platform::Subscription completeSubscription;
};

class SkeletonAnimatorController final : public platform::Component {
public:
    static constexpr const char* kTypeName = "Redizad.SkeletonAnimatorController";
    static constexpr platform::Color colorAlphaZero{1, 1, 1, 0};

    std::string startAnim;
    float alphaTime = 0.3f;
    bool inited = false;
    platform::Handle<platform::media::Animator> animator;
    platform::Handle<platform::MeshRenderer> meshRenderer;

    void StartPlay();
    void DoFadeIn();
    void DoFadeOut();

    void OnStart() override;
    void OnEnabled() override;

private:
    void Fade(platform::Color from, float to);
};

void RegisterSkeletalTypes();

}  // namespace Redizad
