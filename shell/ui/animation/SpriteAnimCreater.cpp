/*
 * Turns a playing clip into numbered JPEG files and mirrors it on an image. OnWake checks the clip
 * name, finds the player and subscribes to its events. The prepared event sets status to 1, which
 * lets OnFrame put the player's current texture on the image; frame events save their pixels
 * whatever the status is.
 */
#include "shell/ui/animation/SpriteAnimCreater.h"

#include <cstdio>
#include <system_error>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/FrameBuffer.h"
#include "platform/render/Jpeg.h"
#include "shell/boot/SafeFileName.h"

namespace Redizad {

namespace fs = std::filesystem;
using platform::media::VideoPlayer;

std::string SpriteAnimCreater::FrameFileName(std::int64_t frameIdx) {
    // The width is a minimum, so names sort in frame order only up to 999: "1000.jpg" comes before
    // "999.jpg" as text.
    char digits[32];
    std::snprintf(digits, sizeof digits, "%03lld", static_cast<long long>(frameIdx));
    return std::string(digits) + ".jpg";
}

void SpriteAnimCreater::OnWake() {
    // The name goes into both the clip's path and the output folder, so it is checked before
    // either is built. Returning here leaves status at -1, which keeps OnFrame idle.
    if (!IsSafeFileName(video)) {
        platform::Log::Error("SpriteAnimCreater: the video name \"" + video +
                             "\" is not a plain name; nothing is played or written");
        return;
    }
    VideoPlayer* p = Owner().GetComponentInChildren<VideoPlayer>();
    if (p) {
        player = p;
        frameSubscription = p->frameReady.AddListener([this](VideoPlayer& s, std::int64_t n) { frameReady(s, n); });
        prepareSubscription = p->prepareCompleted.AddListener([this](VideoPlayer& s) { prepareCompleted(s); });
        p->url = platform::Engine::Get().StreamingAssetsPath() / "medias" / (video + ".mp4");
        p->sendFrameReadyEvents = true;
    }
    image = Owner().GetComponentInChildren<platform::ui::Image>();
}

void SpriteAnimCreater::prepareCompleted(VideoPlayer&) { status = 1; }

void SpriteAnimCreater::OnFrame() {
    if (status <= 0 || player.IsGone() || image.IsGone()) return;
    auto texture = player->CurrentTexture();
    if (!texture) return;
    const platform::Sprite* shown = image->MainSprite();
    // A new sprite is built only when the player offers a different texture; otherwise the image
    // would be reset on each frame.
    if (shown && shown->texture == texture) return;
    image->SetSprite(platform::Sprite{texture->name, texture,
                                      {0, 0, static_cast<float>(texture->width), static_cast<float>(texture->height)}});
}

void SpriteAnimCreater::frameReady(VideoPlayer& source, std::int64_t frameIdx) {
    // Index 0 is skipped, so the lowest file name is "001.jpg".
    if (frameIdx <= 0) return;
    auto texture = source.CurrentTexture();
    if (!texture || texture->width <= 0 || texture->height <= 0) return;
    // The frame is copied out of the player, which goes on to the next frame.
    platform::render::FrameBuffer copy;
    copy.width = texture->width;
    copy.height = texture->height;
    copy.rgba = texture->rgba;
    const auto file = SafePathInFolder(outputFolder / video, FrameFileName(frameIdx));
    if (!file) return;
    std::error_code ec;
    // This overload reports failure through ec instead of throwing, and a folder that already
    // exists is no error.
    fs::create_directories(file->parent_path(), ec);
    if (ec) {
        platform::Log::Error("SpriteAnimCreater: cannot make " + file->parent_path().string() + ": " + ec.message());
        return;
    }
    if (auto saved = platform::render::SaveJpeg(copy, *file, quality); !saved) {
        platform::Log::Error("SpriteAnimCreater: " + saved.error().message);
    }
}

void RegisterSpriteAnimCreaterType() {
    platform::ComponentRegistry::Register<SpriteAnimCreater>(SpriteAnimCreater::kTypeName)
        .Field("video", &SpriteAnimCreater::video)
        .Field("quality", [](platform::Component& c, const platform::Json& v) {
            // Reading into a local first means a refused value, such as 0 or 101, leaves quality
            // as it was.
            int q = 0;
            if (!platform::detail::ReadField(v, q) || q < 1 || q > 100) return false;
            static_cast<SpriteAnimCreater&>(c).quality = q;
            return true;
        });
}

}  // namespace Redizad
