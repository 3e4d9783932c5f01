#pragma once
// Sprite-sheet animations as the module's screens use them:
//   SpriteAnimPlayer                 on the animation's root: play, pause, stop and replay of its
//                                    animation controller (whose states are sprite clips), and the
//                                    events "started" and "reached its end", which arrive as the
//                                    message "OnStateMachineChanged" (1 started, 2 finished)
//   SpriteAnimStateMachineBehaviour  the state behaviour of the controller that sends that message,
//                                    each status at most once in the behaviour's lifetime (a replay
//                                    reports nothing again)
// Every operation of the player does nothing while it has no controller.
#include <array>

#include "platform/engine/Component.h"
#include "platform/media/Animator.h"
#include "platform/ui/Event.h"
#include "platform/ui/Graphic.h"

namespace Redizad {

class SpriteAnimPlayer final : public platform::Component {
public:
    static constexpr const char* kTypeName = "Redizad.SpriteAnimPlayer";

    platform::ui::Event<platform::media::Animator*> playStarted;
    platform::ui::Event<platform::media::Animator*> playCompleted;
    float speed = 1;
    bool playOnAwake = false;
    // The controller and the image found at start (null when none, or once destroyed).
    platform::media::Animator* animator() const { return animatorHandle.IsGone() ? nullptr : animatorHandle.Get(); }
    platform::ui::Image* spriteRenderer() const { return rendererHandle.IsGone() ? nullptr : rendererHandle.Get(); }

    SpriteAnimPlayer();
    // Shows the animation and runs it at `speed`; with `replay` the current clip starts over.
    void Play(bool replay);
    // Holds the current frame.
    void Pause();
    // Holds and hides; a later Play(false) resumes where it stopped.
    void Stop();
    void OnStateMachineChanged(int status);
    void OnStart() override;

private:
    platform::Handle<platform::media::Animator> animatorHandle;
    platform::Handle<platform::ui::Image> rendererHandle;
};

class SpriteAnimStateMachineBehaviour final : public platform::media::StateBehaviour {
public:
    static constexpr const char* kTypeName = "Redizad.SpriteAnimStateMachineBehaviour";
    static constexpr int StateEnterTag = 0;
    static constexpr int PlayEndTag = 1;
    std::array<bool, 2> IsCalledStatuses{false, false};

    void OnStateEnter(platform::media::Animator& animator, const platform::media::AnimatorStateInfo& state) override;
    void OnStateUpdate(platform::media::Animator& animator, const platform::media::AnimatorStateInfo& state) override;

private:
    void Send(platform::media::Animator& animator, int status, int slot);
};

void RegisterSpriteAnimTypes();

}  // namespace Redizad
