#pragma once
// An authoring tool for sprite-sheet animations: plays the clip "medias/<video>.mp4" of the streaming
// assets on its video player (the first one on its object or below it) and writes every decoded frame
// after the first as a JPG, "<video>/<n>.jpg" (n at least three digits, "007"), under `outputFolder`.
// The image found below it shows the clip while it plays. `video` comes from scene text and must be a
// plain name (no separators, no "..", not absolute): any other name is refused with an error and the
// tool stays inert. Write failures are logged; the next frame is tried anyway.
#include <filesystem>
#include <string>

#include "platform/engine/Component.h"
#include "platform/media/VideoPlayer.h"
#include "platform/ui/Graphic.h"

namespace Redizad {

class SpriteAnimCreater final : public platform::Component {
public:
    static constexpr const char* kTypeName = "Redizad.SpriteAnimCreater";

    std::string video;
    int quality = 75;
    // The player and the image found at wake (null when none, or once destroyed).
    platform::media::VideoPlayer* videoPlayer() const { return player.IsGone() ? nullptr : player.Get(); }
    platform::ui::Image* rawImage() const { return image.IsGone() ? nullptr : image.Get(); }
    int status = -1;  // 1 once the clip is prepared
    // Where the frame folders are made: the process's current directory unless set (a development
    // run's working folder).
    std::filesystem::path outputFolder = std::filesystem::current_path();

    void OnWake() override;
    void OnFrame() override;
    void frameReady(platform::media::VideoPlayer& source, std::int64_t frameIdx);
    void prepareCompleted(platform::media::VideoPlayer& source);

    // "007.jpg", "1234.jpg".
    static std::string FrameFileName(std::int64_t frameIdx);

private:
    platform::Handle<platform::media::VideoPlayer> player;
    platform::Handle<platform::ui::Image> image;
    platform::Subscription frameSubscription;
    platform::Subscription prepareSubscription;
};

void RegisterSpriteAnimCreaterType();

}  // namespace Redizad
