#pragma once
// The desktop screenshot tool: shows the resolution, pauses and resumes the game, and saves a JPEG of
// the screen without its own controls, the console button and the game-master panel, into one folder
// per resolution under CapturerImagePath. Controls: the scene's `main`, `swh` and two buttons bound to
// OnPause and OnCapture; without them the tool draws its own in the immediate-mode GUI pass.
//
// Whatever happens while saving, the hidden objects are shown again and the running flag is cleared.
// When the folder cannot be created or the file cannot be written, the capture logs an error naming
// the path and the reason; the picture stays in t2dPhoto and nothing else changes.
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/core/Signal.h"
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/render/FrameBuffer.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ObjectRef.h"

namespace Redizad {

class ScreenCapturer final : public platform::Component {
public:
    // The working directory joined with "CapturerImages", fixed on first use.
    static const std::filesystem::path& CapturerImagePath();
    // Local time of a capture; tests replace it.
    static inline std::function<std::tm()> localTime;
    // "yyyyMMdd hh-mm-ss" with 12-hour hours (01..12), as capture file names use it.
    static std::string FileStamp(const std::tm& t);
    static void SetCapturerImagePathForTests(std::filesystem::path path);

    platform::ui::SceneObjectRef main;
    platform::ui::ObjectRef<platform::ui::Text> swh;
    platform::ui::SceneObjectRef pauseButton;    // optional: bound to OnPause
    platform::ui::SceneObjectRef captureButton;  // optional: bound to OnCapture
    platform::render::FrameBuffer t2dPhoto;
    bool IsTakingPickture = false;

    // Time scale 1 when it is 0, else 0.
    void OnPause();
    // Starts a capture unless one is running.
    void OnCapture();
    // The path of the last file written ("" before the first, or when it failed).
    const std::filesystem::path& LastFile() const { return lastFile; }

    void OnStart() override;
    void OnFrame() override;
    void OnGui() override;
    void OnDestroyed() override;

private:
    platform::FrameTask Capture();
    void SetControlsShown(bool shown);
    std::string Resolution() const;

    platform::Handle<platform::SceneObject> _gmCanvas;
    // What this capture hid; only those are shown again.
    platform::Handle<platform::SceneObject> hiddenMain, hiddenConsole, hiddenGm;
    std::filesystem::path lastFile;
    bool guiCaptureRequested = false;
    platform::Subscription pauseClick, captureClick;
};

}  // namespace Redizad
