/*
 * Plays a folder of PNG files as a clip, one picture at a time. Prepare() lists the files and
 * test-decodes the first, the next OnFrame() announces the clip as prepared, and later steps
 * compare the clock with the frame index to decide whether ShowFrame() loads another picture.
 * Failures on this path end in Fail(), which drops the frame list, so a new Prepare() is needed.
 */
#include "platform/media/VideoPlayer.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace platform::media {
namespace fs = std::filesystem;

// State is cleared before the listeners run, so they already see an unprepared player with no
// frames. The texture is left alone.
void VideoPlayer::Fail(const std::string& reason) {
    preparing = false;
    prepared = false;
    playing = wantPlay = false;
    frames.clear();
    Log::Error("VideoPlayer: " + reason);
    // A listener that tries again at once would fail again inside this call; it is refused until the
    // report is over.
    reporting = true;
    errorReceived.Invoke(*this, reason);
    reporting = false;
}

void VideoPlayer::Prepare() {
    if (prepared || preparing || reporting) return;
    fs::path folder = url;
    if (folder.has_extension()) folder.replace_extension();
    std::error_code ec;
    std::vector<fs::path> found;
    // A failed open or increment yields the end iterator, so the loop stops by itself; ec, tested
    // below, tells a failure from a normal end.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (found.size() >= kMaxFrames) {
            Fail("more than " + std::to_string(kMaxFrames) + " frames in " + folder.string());
            return;
        }
        std::error_code fileError;
        if (it->is_regular_file(fileError) && it->path().extension() == ".png") found.push_back(it->path());
    }
    if (ec) {
        Fail("cannot read the clip " + folder.string() + ": " + ec.message());
        return;
    }
    if (found.empty()) {
        Fail("the clip " + folder.string() + " has no frames");
        return;
    }
    // Directory order is unspecified, and paths compare as text: "10.png" comes before "2.png"
    // unless the numbers are zero-padded.
    std::sort(found.begin(), found.end());
    frames = std::move(found);
    preparing = true;
    frame = -1;
    clock = 0;
    // The first frame is decoded now, so a clip that cannot be shown fails before it is announced.
    if (!ShowFrame(0)) return;
    frame = -1;
}

void VideoPlayer::Play() {
    wantPlay = true;
    Prepare();
    if (prepared) playing = true;
}

void VideoPlayer::Stop() {
    playing = wantPlay = false;
    frame = -1;
    clock = 0;
}

bool VideoPlayer::ShowFrame(std::size_t index) {
    // Refers into frames, which Fail() clears, so it must not be used after Fail() returns.
    const fs::path& file = frames[index];
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec || size > kMaxFrameBytes) {
        Fail("frame " + file.string() + (ec ? " cannot be read" : " is too large"));
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto decoded = DecodePng(bytes, file.filename().string());
    if (!decoded) {
        Fail("frame " + file.string() + ": " + decoded.error().message);
        return false;
    }
    texture = std::move(*decoded);
    return true;
}

void VideoPlayer::OnStart() {
    if (playOnAwake) Play();
}

void VideoPlayer::OnFrame() {
    if (preparing) {
        preparing = false;
        prepared = true;
        // prepared is already true here, so a listener that calls Play() starts playback directly.
        prepareCompleted.Invoke(*this);
        if (!prepared) return;  // a listener stopped or failed it
        if (wantPlay) playing = true;
    }
    if (!playing || !prepared) return;
    clock += Engine::Get().DeltaTime();
    // At 30 frames per second with frame 0 shown, a clock of 0.02 s gives 0 and nothing changes,
    // while 0.04 s gives 1 and frame 1 is loaded. After a slow step this can be several frames
    // ahead; later steps catch up one by one.
    const double due = std::floor(clock * frameRate);
    if (static_cast<double>(frame) >= due && frame >= 0) return;
    std::size_t next = static_cast<std::size_t>(frame + 1);
    if (next >= frames.size()) {
        loopPointReached.Invoke(*this);
        if (!isLooping) {
            playing = wantPlay = false;
            return;
        }
        next = 0;
        clock = 0;
    }
    if (!ShowFrame(next)) return;
    frame = static_cast<std::int64_t>(next);
    if (sendFrameReadyEvents) frameReady.Invoke(*this, frame);
}

void RegisterVideoPlayerType() {
    ComponentRegistry::Register<VideoPlayer>("Media.VideoPlayer")
        .Field("frameRate", [](Component& c, const Json& v) {
            float rate = 0;
            // The negated comparison also refuses NaN. A refused value leaves the previous rate in
            // place.
            if (!detail::ReadField(v, rate) || !(rate > 0) || rate > 240) return false;
            static_cast<VideoPlayer&>(c).frameRate = rate;
            return true;
        })
        .Field("playOnAwake", &VideoPlayer::playOnAwake)
        .Field("isLooping", &VideoPlayer::isLooping)
        .Field("sendFrameReadyEvents", &VideoPlayer::sendFrameReadyEvents);
}

}  // namespace platform::media
