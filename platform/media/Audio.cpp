/*
 * Decodes WAV data to mono float samples and mixes the playing sounds into the output device's
 * buffer. AudioSource scales the volume and passes a play to Audio::PlayOneShot(), which loads the
 * clip, records the play and, with a device open, queues a voice. SDL then calls Mix() on its own
 * thread to add the voices together and drop finished ones. Both sides meet in one process-wide
 * Mixer, whose mutex guards the voices and the record.
 */
#include "platform/media/Audio.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/engine/ResourceBundle.h"
#include "platform/ui/Graphic.h"

namespace platform::media {
namespace {

struct Voice {
    // Shared with the clip, so unloading or destroying the clip while it sounds does not pull the
    // samples from under the mixer.
    std::shared_ptr<const std::vector<float>> samples;
    std::size_t position = 0;
    float volume = 1;
};

struct Mixer {
    std::mutex mutex;
    std::deque<Voice> voices;
    std::vector<PlayRecord> record;
    SDL_AudioDeviceID device = 0;
};

Mixer& TheMixer() {
    static Mixer mixer;
    return mixer;
}

// WAV bytes to mono float samples at the mix rate; empty on failure.
std::vector<float> DecodeWav(const std::vector<std::uint8_t>& wav) {
    // The size limit also keeps the cast to int below in range.
    if (wav.empty() || wav.size() > 64u * 1024 * 1024) return {};
    SDL_AudioSpec wavFormat{};
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    // The 1 tells SDL to close the stream itself, whether or not loading succeeds.
    if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1, &wavFormat, &buffer, &length)) {
        return {};
    }
    std::vector<float> out;
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, wavFormat.format, wavFormat.channels, wavFormat.freq, AUDIO_F32SYS, 1, kMixRate) >= 0) {
        // SDL converts in place, and the data may grow on the way, so the buffer must hold
        // len_mult times the source length.
        std::vector<Uint8> work(static_cast<std::size_t>(length) * std::max(cvt.len_mult, 1));
        std::memcpy(work.data(), buffer, length);
        cvt.buf = work.data();
        cvt.len = static_cast<int>(length);
        if (cvt.needed == 0 || SDL_ConvertAudio(&cvt) == 0) {
            // len_cvt is filled in by the conversion. When none was needed the data still has its
            // original length. One second at the mix rate is 176400 bytes, or 44100 samples.
            const int bytes = cvt.needed ? cvt.len_cvt : cvt.len;
            const std::size_t count = static_cast<std::size_t>(bytes) / sizeof(float);
            if (count <= kMaxClipSamples) {
                out.resize(count);
                std::memcpy(out.data(), work.data(), count * sizeof(float));
            }
        }
    }
    SDL_FreeWAV(buffer);
    return out;
}

void DeviceCallback(void*, Uint8* stream, int len) {
    // SDL gives the length in bytes: 4096 bytes are 1024 mono frames.
    Audio::Mix(reinterpret_cast<float*>(stream), len / static_cast<int>(sizeof(float)));
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::Find(const std::string& assetName) {
    auto asset = ui::SpriteLibrary::FindAsset(assetName, AssetKind::Audio);
    if (!asset) return nullptr;
    return std::make_shared<AudioClip>(assetName, asset->bytes);
}

bool AudioClip::LoadAudioData() {
    if (samples) return true;
    auto decoded = DecodeWav(wav);
    // An empty result stands for every failure, so a readable WAV without samples also counts as
    // not loaded. The WAV bytes are kept, so a clip can be loaded again after an unload.
    if (decoded.empty()) return false;
    samples = std::make_shared<const std::vector<float>>(std::move(decoded));
    return true;
}

bool AudioClip::UnloadAudioData() {
    if (!samples) return false;
    samples.reset();
    return true;
}

float AudioClip::LengthSeconds() const {
    return samples ? static_cast<float>(samples->size()) / kMixRate : 0.f;
}

bool Audio::OpenOutput() {
    auto& m = TheMixer();
    if (m.device != 0) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = kMixRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = DeviceCallback;
    // Allowing no format changes (the last 0) makes SDL convert for the hardware itself, so the
    // callback always gets mono floats at kMixRate.
    m.device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (m.device == 0) {
        // Balances the SDL_InitSubSystem() above, as SDL counts these calls.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // SDL opens devices paused; without this the callback would not run.
    SDL_PauseAudioDevice(m.device, 0);
    return true;
}

void Audio::CloseOutput() {
    auto& m = TheMixer();
    if (m.device == 0) return;
    // Closing waits for a running callback, and Mix() takes the mutex, so holding the lock here
    // could deadlock. It is taken only afterwards, to clear the voices.
    SDL_CloseAudioDevice(m.device);
    m.device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    std::lock_guard lock(m.mutex);
    m.voices.clear();
}

bool Audio::HasOutput() { return TheMixer().device != 0; }

bool Audio::PlayOneShot(AudioClip& clip, float volume) {
    // Loaded before the lock is taken, so a slow decode does not hold up the audio thread.
    if (!clip.LoadAudioData()) return false;
    volume = std::clamp(volume, 0.f, 1.f);
    auto& m = TheMixer();
    std::lock_guard lock(m.mutex);
    // Keeps the latest 4096 plays by dropping the oldest.
    if (m.record.size() >= 4096) m.record.erase(m.record.begin());
    m.record.push_back({clip.Name(), volume});
    // Without a device nothing would use voices up, so none are queued. With 32 sounding, the next
    // play cuts off the one started first.
    if (m.device != 0) {
        if (m.voices.size() >= kMaxVoices) m.voices.pop_front();
        m.voices.push_back({clip.Samples(), 0, volume});
    }
    return true;
}

std::vector<PlayRecord> Audio::Played() {
    std::lock_guard lock(TheMixer().mutex);
    return TheMixer().record;
}

void Audio::ClearRecord() {
    std::lock_guard lock(TheMixer().mutex);
    TheMixer().record.clear();
}

int Audio::ActiveVoices() {
    std::lock_guard lock(TheMixer().mutex);
    return static_cast<int>(TheMixer().voices.size());
}

void Audio::Mix(float* out, int frames) {
    // Voices are added to the buffer, so it must start silent. A negative count is treated as 0.
    std::fill(out, out + std::max(frames, 0), 0.f);
    auto& m = TheMixer();
    std::lock_guard lock(m.mutex);
    for (auto& v : m.voices) {
        const auto& s = *v.samples;
        for (int i = 0; i < frames && v.position < s.size(); ++i) out[i] += s[v.position++] * v.volume;
    }
    // A voice that ended within this block goes at once, after the loop, since erasing inside it
    // would upset the iteration.
    std::erase_if(m.voices, [](const Voice& v) { return v.position >= v.samples->size(); });
    // Clamped after all voices are summed: 0.8 and 0.5 make 1.3, which is output as 1.
    for (int i = 0; i < frames; ++i) out[i] = std::clamp(out[i], -1.f, 1.f);
}

void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale) {
    // A muted play is dropped altogether, so it does not appear in Audio::Played() either.
    if (mute) return;
    // The product is clamped by the mixer: 0.8 scaled by 2 gives 1.6 and plays at 1.
    Audio::PlayOneShot(clip, volume * volumeScale);
}

}  // namespace platform::media
