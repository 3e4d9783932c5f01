/*
 * Takes a screenshot without the tool's own controls in it. OnCapture starts the Capture task,
 * which hides the controls, waits for the end of the frame, renders and saves the picture, then
 * shows what it hid. IsTakingPickture is the shared state: it refuses a second capture, keeps
 * OnGui from drawing, and tells OnDestroyed that objects are still hidden. A press on the button
 * drawn in OnGui only sets a flag, which the next OnFrame turns into a call of OnCapture.
 */
#include "shell/diagnostics/ScreenCapturer.h"

#include <cstdio>
#include <optional>
#include <system_error>

#include "platform/engine/Engine.h"
#include "platform/engine/Gui.h"
#include "platform/engine/Log.h"
#include "platform/files/AtomicFile.h"
#include "platform/render/Jpeg.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Controls.h"
#include "shell/diagnostics/AidScale.h"

namespace Redizad {
namespace {

constexpr const char* kConsoleButtonPath = "MainCanvas/UpPanel/ConsoleUIBtn";
constexpr const char* kGmCanvasName = "GMCanvas";
constexpr int kJpegQuality = 100;

// Held in a function so that it is built on first use. An empty optional means that the default
// folder applies.
std::optional<std::filesystem::path>& ImagePathOverride() {
    static std::optional<std::filesystem::path> path;
    return path;
}

std::tm SystemLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// Hides `object` when it is shown and returns a handle to show it again; an empty handle otherwise.
platform::Handle<platform::SceneObject> HideIfShown(platform::SceneObject* object) {
    // An object that was already inactive gives an empty handle, so ShowAgain later leaves it
    // hidden instead of showing something the game had switched off.
    if (!object || !object->ActiveSelf()) return {};
    object->SetActive(false);
    return object;
}

void ShowAgain(platform::Handle<platform::SceneObject>& hidden) {
    // The object may have been destroyed while the capture waited. Emptying the handle afterwards
    // makes a second call do nothing.
    if (platform::SceneObject* o = hidden.Get(); o && !hidden.IsGone()) o->SetActive(true);
    hidden = {};
}

}  // namespace

const std::filesystem::path& ScreenCapturer::CapturerImagePath() {
    // Tested on each call, so an override works even after the default path has been fixed.
    if (ImagePathOverride()) return *ImagePathOverride();
    std::error_code ec;
    // If the working directory cannot be read, current_path gives an empty path instead of
    // throwing, and the result is the relative "CapturerImages".
    static const std::filesystem::path path = std::filesystem::current_path(ec) / "CapturerImages";
    return path;
}

void ScreenCapturer::SetCapturerImagePathForTests(std::filesystem::path path) {
    if (path.empty()) ImagePathOverride().reset();
    else ImagePathOverride() = std::move(path);
}

std::string ScreenCapturer::FileStamp(const std::tm& t) {
    // Hours 0 and 12 both become 12, and 13 becomes 1.
    const int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
    char text[96];
    // tm counts years from 1900 and months from 0, so tm_year 100 and tm_mon 0 print as "200001".
    std::snprintf(text, sizeof text, "%04d%02d%02d %02d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, hour12,
                  t.tm_min, t.tm_sec);
    return text;
}

std::string ScreenCapturer::Resolution() const {
    const auto& screen = platform::Engine::Get().Screen();
    return std::to_string(screen.width) + "x" + std::to_string(screen.height);
}

void ScreenCapturer::OnPause() {
    auto& engine = platform::Engine::Get();
    // The earlier scale is not kept: a game running at 0.5 goes to 0 and comes back at 1.
    engine.SetTimeScale(engine.TimeScale() == 0 ? 1.0f : 0.0f);
}

void ScreenCapturer::OnCapture() {
    // A second run would find the objects already inactive, replace the three handles with empty
    // ones and leave the objects hidden.
    if (IsTakingPickture) return;
    StartTask(Capture());
}

void ScreenCapturer::OnStart() {
    // A missing object or one without a Button leaves its subscription as it was. The listener
    // holds a handle instead of the bare pointer, so a click after the tool is gone does nothing.
    auto bind = [this](platform::ui::SceneObjectRef& ref, platform::Subscription& out, void (ScreenCapturer::*method)()) {
        platform::SceneObject* o = ref.Get(Owner());
        auto* button = o ? o->GetComponent<platform::ui::Button>() : nullptr;
        if (!button) return;
        platform::Handle<ScreenCapturer> tool(this);
        out = button->onClick.AddListener([tool, method] {
            if (ScreenCapturer* t = tool.Get()) (t->*method)();
        });
    };
    bind(pauseButton, pauseClick, &ScreenCapturer::OnPause);
    bind(captureButton, captureClick, &ScreenCapturer::OnCapture);
}

void ScreenCapturer::OnFrame() {
    // Cleared before the call, so one press asks for one capture.
    if (guiCaptureRequested) {
        guiCaptureRequested = false;
        OnCapture();
    }
    if (platform::ui::Text* label = swh.Get(Owner())) label->text = Resolution();
}

void ScreenCapturer::OnGui() {
    // The scene's controls stand in for these when it has them.
    if (IsTakingPickture || main.Get(Owner())) return;
    const auto& screen = platform::Engine::Get().Screen();
    const float w = static_cast<float>(screen.width);
    const float u = AidScale(w, static_cast<float>(screen.height));
    // Top right, below the line of the frame-rate label that test builds draw there: the resolution
    // over the two buttons.
    const float pad = kAidMargin * u, buttonWidth = 76 * u, buttonHeight = kAidButtonHeight * u, title = 18 * u;
    // The width holds two buttons and three margins (left, between, right): at u = 1 that is 152
    // plus 3 * pad.
    const platform::Rect box{w - pad - (2 * buttonWidth + 3 * pad), 44, 2 * buttonWidth + 3 * pad, title + buttonHeight + 2 * pad};
    platform::GuiStyle boxStyle = platform::GuiStyle::BoxStyle();
    boxStyle.fontSize = kAidFontSize * u;
    platform::gui::Box(box, Resolution(), boxStyle);
    platform::GuiStyle buttonStyle = platform::GuiStyle::ButtonStyle();
    buttonStyle.fontSize = kAidFontSize * u;
    const float buttonsY = box.y + pad + title;
    if (platform::gui::Button({box.x + pad, buttonsY, buttonWidth, buttonHeight},
                              platform::Engine::Get().TimeScale() == 0 ? "Resume" : "Pause", buttonStyle)) {
        OnPause();
    }
    // This pass has drawn the controls already: the capture starts with the next frame, without them.
    if (platform::gui::Button({box.x + 2 * pad + buttonWidth, buttonsY, buttonWidth, buttonHeight}, "Capture", buttonStyle)) {
        guiCaptureRequested = true;
    }
}

void ScreenCapturer::SetControlsShown(bool shown) {
    auto& engine = platform::Engine::Get();
    if (!shown) {
        hiddenMain = HideIfShown(main.Get(Owner()));
        hiddenConsole = HideIfShown(engine.Find(kConsoleButtonPath));
        // The panel is kept between captures and searched for by name again only when the handle
        // reports it gone.
        if (_gmCanvas.IsGone()) _gmCanvas = engine.Find(kGmCanvasName);
        hiddenGm = HideIfShown(_gmCanvas.Get());
        return;
    }
    ShowAgain(hiddenMain);
    ShowAgain(hiddenConsole);
    ShowAgain(hiddenGm);
}

platform::FrameTask ScreenCapturer::Capture() {
    // Hiding comes before the wait, so the frame that is rendered below no longer has the
    // controls.
    SetControlsShown(false);
    IsTakingPickture = true;
    co_await platform::EndOfFrame();

    platform::render::Renderer renderer;
    t2dPhoto = renderer.Render();
    // Cleared before any step that can fail, so LastFile is empty unless this capture is written.
    lastFile.clear();
    const std::filesystem::path folder = CapturerImagePath() / Resolution();
    const std::filesystem::path file = folder / (FileStamp(localTime ? localTime() : SystemLocalTime()) + ".jpg");
    std::error_code ec;
    // A folder that already exists is not an error here.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        platform::Log::Error("ScreenCapturer: cannot create the folder " + folder.string() + " (" + ec.message() +
                             "); the capture is not saved");
    } else if (auto bytes = platform::render::EncodeJpeg(t2dPhoto, kJpegQuality); !bytes) {
        platform::Log::Error("ScreenCapturer: the capture is not saved: " + bytes.error().message);
    } else {
        platform::Log::Info(file.string());
        if (auto written = platform::TryWriteFileAtomically(file, *bytes); !written) {
            platform::Log::Error("ScreenCapturer: the capture is not saved: " + written.error().message);
        } else {
            lastFile = file;
        }
    }
    // Failures above are logged and do not return, so each branch arrives here and the controls
    // come back.
    SetControlsShown(true);
    IsTakingPickture = false;
}

void ScreenCapturer::OnDestroyed() {
    // A capture cut short by the tool's end still gives the hidden objects back.
    if (IsTakingPickture) SetControlsShown(true);
    IsTakingPickture = false;
}

}  // namespace Redizad
