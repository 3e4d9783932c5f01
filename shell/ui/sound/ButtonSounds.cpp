/*
 * Plays interface sounds through one live player and pops buttons while they are pressed. The
 * table setter resolves clip names into rows, the player loads the audio data of those rows when
 * it wakes and unloads it when it is destroyed, so the table has to be filled before waking for
 * its clips to be loaded here. A click travels from a feedback button through the static PlaySound
 * to the player in `live`, which picks the row by index. The scale pop runs on pointer events,
 * apart from the sound.
 */
#include "shell/ui/sound/ButtonSounds.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/json/Json.h"

namespace Redizad {

using platform::Log;
using platform::media::AudioClip;
using platform::media::AudioSource;
using platform::media::Ease;
using platform::media::Tweens;

namespace {

// A plain pointer that owns nothing: the first player to wake sets it, and the same player clears
// it when destroyed.
ButtonSoundPlayer* live = nullptr;

// An unsigned 32-bit sound number.
template <class T>
platform::ComponentType::FieldSetter SoundIdField() {
    // Reading into a 64-bit number first keeps out-of-range input visible: 4294967296 is refused
    // instead of wrapping to 0, and -1 instead of becoming 4294967295.
    return [](platform::Component& c, const platform::Json& v) {
        long long n = 0;
        if (!platform::detail::ReadField(v, n) || n < 0 || n > 0xffffffffll) return false;
        static_cast<T&>(c).SoundId = static_cast<std::uint32_t>(n);
        return true;
    };
}

}  // namespace

ButtonSoundPlayer* ButtonSoundPlayer::Inst() { return live; }

// Without a live player the call does nothing, so callers need no check of their own.
void ButtonSoundPlayer::PlaySound(int idx) {
    if (live) live->Play(idx);
}

void ButtonSoundPlayer::OnWake() {
    if (live && live != this) {
        // A second copy goes; it loads and later releases only its own clips, so the live player's
        // sounds stay.
        platform::Engine::Get().Destroy(&Owner());
    } else {
        live = this;
        source = Owner().GetComponent<AudioSource>();
        if (!source) source = Owner().AddComponent<AudioSource>();
    }
    // This runs for a second copy too, which pairs its loads with the unloads in OnDestroyed. A
    // failing row only gives a warning and the others still load.
    for (auto& row : soundDatas) {
        if (!row.clip || !row.clip->LoadAudioData()) {
            Log::Warning("ButtonSoundPlayer load clip fail clipName = " + row.clipName);
        }
    }
}

void ButtonSoundPlayer::OnDestroyed() {
    for (auto& row : soundDatas) {
        if (!row.clip || !row.clip->UnloadAudioData()) {
            Log::Warning("ButtonSoundPlayer Unload clip fail clipName = " + row.clipName);
        }
    }
    // The test keeps a destroyed second copy from clearing the pointer to the player still in use.
    if (live == this) live = nullptr;
}

void ButtonSoundPlayer::Play(int idx) {
    if (!IsOpen) return;
    // The size is cast to int to keep the comparison signed. With 3 rows, index 3 logs an error,
    // while -1 passes this test and is dropped silently below.
    if (idx >= static_cast<int>(soundDatas.size())) {
        Log::Error("ButtonSoundPlayer _PlaySound idx >= soundDatas.Length");
        return;
    }
    if (idx < 0) return;
    // The row is copied, so the last chosen row keeps its clip referenced even if the table is
    // replaced.
    buttonSoundData = soundDatas[static_cast<std::size_t>(idx)];
    if (source && buttonSoundData.clip) source->PlayOneShot(*buttonSoundData.clip, buttonSoundData.volume);
}

void FeedbackButton::OnStart() {
    // playSound is read once, here, so changing it later neither adds nor removes the listener.
    // SoundId is read at each click, so a new number takes effect at once.
    if (playSound) {
        if (auto* button = Owner().GetComponent<platform::ui::Button>()) {
            clickSubscription = button->onClick.AddListener([this] { ButtonSoundPlayer::PlaySound(SoundId); });
        }
    }
    // Press and release both scale from this stored value, so quick repeated presses do not add
    // up: 0.8 with scaleTimes 1.1 goes to 0.88 each time.
    srcScale = Owner().localScale.x;
}

void FeedbackButton::OnPointerDown(platform::ui::PointerData&) {
    if (doScale) ScaleTo(srcScale * scaleTimes, Ease::OutCubic);
}

void FeedbackButton::OnPointerUp(platform::ui::PointerData&) {
    if (doScale) ScaleTo(srcScale, Ease::InCubic);
}

void FeedbackButton::ScaleTo(float scale, Ease ease) {
    // A new press or release takes over from the pop still running.
    tween.Kill();
    tween = Tweens::ScaleTo(&Owner(), scale, 0.05f);
    tween.SetEase(ease);
}

void RegisterButtonSoundTypes() {
    using platform::ComponentRegistry;
    using platform::Component;
    using platform::Json;
    namespace detail = platform::detail;
    ComponentRegistry::Register<ButtonSoundPlayer>("Redizad.ButtonSoundPlayer")
        .Field("soundDatas", [](Component& c, const Json& v) {
            // [{"volume": 0..1, "clip": audio asset name}, ...]
            if (!v.is_array() || v.size() > kMaxSoundRows) return false;
            // Rows are collected aside and moved in only after the whole array has parsed, so a
            // bad row leaves the previous table untouched.
            std::vector<ButtonSoundData> rows;
            for (const auto& r : v) {
                if (!r.is_object()) return false;
                ButtonSoundData row;
                if (r.contains("volume") && !detail::ReadField(r["volume"], row.volume)) return false;
                if (r.contains("clip") && !detail::ReadField(r["clip"], row.clipName)) return false;
                // A row whose name finds no clip is still added, because sounds are addressed by
                // position and dropping it would shift the later numbers.
                if (!row.clipName.empty()) row.clip = AudioClip::Find(row.clipName);
                rows.push_back(std::move(row));
            }
            static_cast<ButtonSoundPlayer&>(c).soundDatas = std::move(rows);
            return true;
        });
    ComponentRegistry::Register<FeedbackButton>("Redizad.FeedbackButton")
        .Field("playSound", &FeedbackButton::playSound)
        .Field("SoundId", &FeedbackButton::SoundId)
        .Field("soundIdx", &FeedbackButton::SoundId)
        .Field("doScale", &FeedbackButton::doScale)
        .Field("scaleTimes", &FeedbackButton::scaleTimes);
    ComponentRegistry::Register<SoundButton>("Redizad.SoundButton").Field("SoundId", SoundIdField<SoundButton>());
    ComponentRegistry::Register<AudioButton>("Redizad.AudioButton").Field("SoundId", SoundIdField<AudioButton>());
}

}  // namespace Redizad
