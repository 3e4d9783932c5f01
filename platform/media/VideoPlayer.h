#pragma once
// A video player for frame-sequence clips. A clip is a folder of PNG frames played in the order of
// their file names at `frameRate` frames per second of game time; a source that names a video file
// ("medias/intro.mp4") is read from the folder of the same name without the extension
// ("medias/intro/"). Prepare() lists and checks the clip; prepareCompleted follows on the next frame
// step, or errorReceived when the clip cannot be read (the player then stays unprepared). While it
// plays, each new frame is decoded into CurrentTexture() and, with sendFrameReadyEvents, reported by
// frameReady with its index. Frames are never skipped: at most one frame advances per frame step.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/ResourceBundle.h"
#include "platform/ui/Event.h"

namespace platform::media {

class VideoPlayer final : public Component {
public:
    static constexpr std::size_t kMaxFrames = 10000;
    static constexpr std::uintmax_t kMaxFrameBytes = 32ull * 1024 * 1024;

    std::filesystem::path url;
    float frameRate = 30;
    bool playOnAwake = false;
    bool isLooping = false;
    bool sendFrameReadyEvents = false;

    ui::Event<VideoPlayer&> prepareCompleted;
    ui::Event<VideoPlayer&, std::int64_t> frameReady;
    ui::Event<VideoPlayer&, const std::string&> errorReceived;
    ui::Event<VideoPlayer&> loopPointReached;

    void Prepare();
    // Prepares first when needed; playback starts once prepared.
    void Play();
    void Pause() { playing = false; }
    void Stop();
    bool IsPrepared() const { return prepared; }
    bool IsPlaying() const { return playing && prepared; }
    // Index of the frame shown (-1 before the first).
    std::int64_t Frame() const { return frame; }
    std::size_t FrameCount() const { return frames.size(); }
    // The frame shown, RGBA; null before the first frame.
    std::shared_ptr<const platform::Texture> CurrentTexture() const { return texture; }

    void OnStart() override;
    void OnFrame() override;

private:
    void Fail(const std::string& reason);
    bool ShowFrame(std::size_t index);
    std::vector<std::filesystem::path> frames;
    std::shared_ptr<const platform::Texture> texture;
    bool preparing = false;
    bool prepared = false;
    bool playing = false;
    bool wantPlay = false;
    bool reporting = false;  // errorReceived is being raised
    double clock = 0;
    std::int64_t frame = -1;
};

void RegisterVideoPlayerType();

}  // namespace platform::media
