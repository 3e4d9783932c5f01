#pragma once
// Button sounds: one shared sound player with a table of short clips addressed by number (muted and
// unmuted process-wide), the feedback component that plays a row on click and pops its button's
// scale while pressed, and two buttons that carry a sound number but play nothing themselves.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Signal.h"
#include "platform/engine/Component.h"
#include "platform/media/Audio.h"
#include "platform/media/Tween.h"
#include "platform/ui/Controls.h"
#include "platform/ui/PointerEvents.h"

namespace Redizad {

// One row of the sound table.
struct ButtonSoundData {
    float volume = 1;
    std::string clipName;
    std::shared_ptr<platform::media::AudioClip> clip;  // null when the name resolved to no clip
};

inline constexpr std::size_t kMaxSoundRows = 256;

class ButtonSoundPlayer final : public platform::Component {
public:
    // The one live player; null before it wakes and after it is destroyed.
    static ButtonSoundPlayer* Inst();
    static inline bool IsOpen = true;

    static void PlaySound(int idx);
    static void Open(bool open) { IsOpen = open; }

    platform::media::AudioSource* source = nullptr;
    std::vector<ButtonSoundData> soundDatas;
    ButtonSoundData buttonSoundData;

    void OnWake() override;
    void OnDestroyed() override;

private:
    void Play(int idx);
};

class FeedbackButton final : public platform::Component,
                             public platform::ui::PointerDownHandler,
                             public platform::ui::PointerUpHandler {
public:
    bool playSound = true;
    int SoundId = 0;
    bool doScale = false;
    float scaleTimes = 1.1f;
    float srcScale = 1;
    platform::Subscription clickSubscription;

    void OnStart() override;
    void OnPointerDown(platform::ui::PointerData& e) override;
    void OnPointerUp(platform::ui::PointerData& e) override;

private:
    void ScaleTo(float scale, platform::media::Ease ease);
    platform::media::TweenHandle tween;
};

// Buttons with a sound number that is not used: a click does what a plain button's click does.
class SoundButton final : public platform::ui::Button {
public:
    std::uint32_t SoundId = 0;
};

class AudioButton final : public platform::ui::Button {
public:
    std::uint32_t SoundId = 0;
};

void RegisterButtonSoundTypes();

}  // namespace Redizad
