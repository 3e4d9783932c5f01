#pragma once
// Sound output: clips (WAV data of a bundle, decoded to mono float samples), a process-wide mixer
// that plays one-shots over each other, and the audio source component that starts them.
//
// The mixer starts on the null device: nothing is heard, every play is only recorded. A host that
// wants sound calls Audio::OpenOutput(), which falls back to the null device when no audio device
// opens. Either way Audio::Played() lists what was started, so tests can see it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"

namespace platform::media {

inline constexpr int kMixRate = 44100;
inline constexpr std::size_t kMaxClipSamples = static_cast<std::size_t>(kMixRate) * 60;  // one minute
inline constexpr std::size_t kMaxVoices = 32;  // the oldest voice gives way to a new one

// A named sound. Its data is decoded by LoadAudioData() and dropped by UnloadAudioData().
class AudioClip final {
public:
    AudioClip(std::string name, std::vector<std::uint8_t> wav) : name(std::move(name)), wav(std::move(wav)) {}
    // The clip of asset `assetName` of a bundle registered with the sprite library; null when unknown.
    static std::shared_ptr<AudioClip> Find(const std::string& assetName);

    const std::string& Name() const { return name; }
    bool LoadAudioData();    // false when the data is not a readable WAV (or is too long)
    bool UnloadAudioData();  // false when nothing was loaded
    bool IsLoaded() const { return samples != nullptr; }
    float LengthSeconds() const;
    std::shared_ptr<const std::vector<float>> Samples() const { return samples; }

private:
    std::string name;
    std::vector<std::uint8_t> wav;
    std::shared_ptr<const std::vector<float>> samples;
};

struct PlayRecord {
    std::string clip;
    float volume = 1;
};

class Audio final {
public:
    // Opens the default output device; false (and the null device stays) when none opens.
    static bool OpenOutput();
    static void CloseOutput();
    static bool HasOutput();
    // Starts `clip` at `volume` (0..1) over whatever plays. An unloaded clip is loaded first; a clip
    // that cannot be loaded plays nothing and is not recorded.
    static bool PlayOneShot(AudioClip& clip, float volume);
    static std::vector<PlayRecord> Played();
    static void ClearRecord();
    // Voices still sounding (always 0 on the null device, which mixes nothing).
    static int ActiveVoices();
    // Mixes `frames` mono frames into `out` (the device callback; callable directly).
    static void Mix(float* out, int frames);
};

// Plays clips for its object; `volume` scales every play.
class AudioSource final : public Component {
public:
    float volume = 1;
    bool mute = false;
    void PlayOneShot(AudioClip& clip, float volumeScale = 1);
};

}  // namespace platform::media
