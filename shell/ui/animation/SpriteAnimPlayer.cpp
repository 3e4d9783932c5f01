/*
 * Controls an animation through its animator's speed and its image's enabled flag, and relays
 * progress as events. The state behaviour sends a status number as text to the animator's object,
 * where a player's registered method parses it and raises playStarted or playCompleted. The
 * handles are filled in OnStart, so Play, Pause and Stop have no effect before that.
 */
#include "shell/ui/animation/SpriteAnimPlayer.h"

#include <charconv>
#include <memory>
#include <string>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/SceneObject.h"
#include "shell/ui/animation/SpriteAnimCreater.h"

namespace Redizad {

using platform::media::Animator;
using platform::media::AnimatorStateInfo;

SpriteAnimPlayer::SpriteAnimPlayer() {
    RegisterMethod("OnStateMachineChanged", [this](const std::string& argument) {
        int status = 0;
        const auto [end, ec] = std::from_chars(argument.data(), argument.data() + argument.size(), status);
        // The whole text must be a number: "2" is accepted, while "", " 2" and "2x" are dropped
        // silently.
        if (ec == std::errc() && end == argument.data() + argument.size()) OnStateMachineChanged(status);
    });
}

void SpriteAnimPlayer::OnStart() {
    animatorHandle = Owner().GetComponentInChildren<Animator>();
    rendererHandle = Owner().GetComponentInChildren<platform::ui::Image>();
    if (Animator* a = animator()) a->speed = speed;
    if (playOnAwake) {
        Play(false);
    } else {
        // The animator has just been given its running speed, so it must be halted and hidden
        // explicitly.
        Stop();
    }
}

void SpriteAnimPlayer::Play(bool replay) {
    Animator* a = animator();
    if (!a) return;
    if (auto* r = spriteRenderer()) r->SetEnabled(true);
    a->speed = speed;
    // The restart names the state that is current now, so a controller that has moved on does not
    // return to its first state.
    if (replay) a->Play(a->GetCurrentAnimatorStateInfo().name, 0, 0);
}

void SpriteAnimPlayer::Pause() {
    if (Animator* a = animator()) a->speed = 0;
}

void SpriteAnimPlayer::Stop() {
    Animator* a = animator();
    if (!a) return;
    a->speed = 0;
    if (auto* r = spriteRenderer()) r->SetEnabled(false);
}

void SpriteAnimPlayer::OnStateMachineChanged(int status) {
    Animator* a = animator();
    // Other status values raise nothing. The animator is passed on as found, so listeners can
    // receive null.
    if (status == 1 && playStarted.ListenerCount() > 0) playStarted.Invoke(a);
    if (status == 2 && playCompleted.ListenerCount() > 0) playCompleted.Invoke(a);
}

void SpriteAnimStateMachineBehaviour::OnStateEnter(Animator& animator, const AnimatorStateInfo&) {
    Send(animator, 1, StateEnterTag);
}

void SpriteAnimStateMachineBehaviour::OnStateUpdate(Animator& animator, const AnimatorStateInfo& state) {
    // This stays true on later updates too; the flag in Send limits it to one message.
    if (state.normalizedTime >= 1) Send(animator, 2, PlayEndTag);
}

void SpriteAnimStateMachineBehaviour::Send(Animator& animator, int status, int slot) {
    auto& called = IsCalledStatuses[static_cast<std::size_t>(slot)];
    if (called) return;
    animator.Owner().SendMessage("OnStateMachineChanged", std::to_string(status));
    called = true;
}

void RegisterSpriteAnimTypes() {
    platform::ComponentRegistry::Register<SpriteAnimPlayer>(SpriteAnimPlayer::kTypeName)
        .Field("speed", &SpriteAnimPlayer::speed)
        .Field("playOnAwake", &SpriteAnimPlayer::playOnAwake);
    platform::media::StateBehaviourRegistry::Register(SpriteAnimStateMachineBehaviour::kTypeName, [](const platform::Json&) {
        // Each call makes a separate behaviour, so the sent flags are not shared between them.
        return std::make_shared<SpriteAnimStateMachineBehaviour>();
    });
    RegisterSpriteAnimCreaterType();
}

}  // namespace Redizad
