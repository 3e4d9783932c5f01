#pragma once
// The update screen's message box for notices and upgrade questions, wrapping the "MessageBoxUI"
// subtree: title, description, an OK and a Cancel button. It keeps what it shows (text, which buttons)
// and the callbacks of the last Show/ShowOK; pressing a button closes the box and then calls that
// button's callback with the stored parameter. Without a subtree (a screen built without one) it
// keeps the same state and the buttons are pressed through PressOK/PressCancel.
#include <any>
#include <functional>
#include <string>

#include "platform/core/Signal.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"

namespace platform {
class SceneObject;
namespace ui {
class Button;
class Text;
class UiRect;
}  // namespace ui
}  // namespace platform

namespace Redizad {

class VersionMsgBox {
public:
    using DelegateOKCancel = std::function<void(std::any p)>;
    // Scale the panel pops from and shrinks to, and the duration of both tweens (seconds).
    static constexpr float kPopFromScale = 0.3f;
    static constexpr float kPopSeconds = 0.3f;

    VersionMsgBox() = default;
    explicit VersionMsgBox(platform::SceneObject* transform, const std::function<std::string(int)>& lanString) {
        Attach(transform, lanString);
    }
    VersionMsgBox(const VersionMsgBox&) = delete;
    VersionMsgBox& operator=(const VersionMsgBox&) = delete;

    // Wraps the subtree `transform` (its root object): gives it a canvas drawn above the screen and a
    // pointer event system, wires the buttons, sets the fixed texts from `lanString` (title 20021,
    // OK 20019, Cancel 20020) and hides it.
    void Attach(platform::SceneObject* transform, const std::function<std::string(int)>& lanString);

    void Show(std::string desc, DelegateOKCancel delegateOK, DelegateOKCancel delegateCancel, std::any p = {});
    void ShowOK(std::string desc, DelegateOKCancel delegateOK, std::any p = {});
    void ShowPanel();
    void ClosePanel();

    // The buttons. Pressing while the box is closed (or Cancel while hidden) does nothing.
    void PressOK();
    void PressCancel();

    bool IsVisible() const { return visible; }
    bool CancelShown() const { return cancelShown; }
    const std::string& Text() const { return description; }
    int ShowCount() const { return showCount; }
    platform::SceneObject* RootObject() const { return rootObject.Get(); }
    platform::SceneObject* AnimMain() const { return animMain.Get(); }

    // The panel's pop (0.3 -> 1, overshooting ease-out) and shrink (1 -> 0.3, pull-back ease-in, then
    // `rootToHide` hidden), 0.3 s each on real time; shared with the quit box.
    static void PopIn(platform::SceneObject* panel);
    static void PopOut(platform::SceneObject* panel, platform::SceneObject* rootToHide);

    // The "MessageBoxUI" subtree as attached (empty handles without one).
    platform::Handle<platform::SceneObject> transform;
    platform::Handle<platform::ui::UiRect> rectTransform;
    platform::Handle<platform::SceneObject> rootObject;
    platform::Handle<platform::SceneObject> animMain;   // "Pop_Main"
    platform::Handle<platform::ui::Text> text_desc;     // "Desc"
    platform::Handle<platform::ui::UiRect> rtf_ok;      // "OnOK"
    platform::Handle<platform::ui::Text> text_ok;       // its "Text"
    platform::Handle<platform::ui::UiRect> rtf_cancel;  // "OnCancel"
    platform::Handle<platform::ui::Text> text_cancel;   // its "Text"
    float src_x_ok = 0;      // the buttons' horizontal positions as laid out
    float src_x_cancel = 0;
    // The callbacks and parameter of the last Show/ShowOK.
    DelegateOKCancel delegateOK;
    DelegateOKCancel delegateCancel;
    std::any param;

private:
    void ApplyButtons();

    platform::Handle<platform::ui::Button> button_ok;
    platform::Handle<platform::ui::Button> button_cancel;
    platform::Subscription okListener;
    platform::Subscription cancelListener;
    std::string description;
    bool visible = false;
    bool cancelShown = true;
    int showCount = 0;
};

}  // namespace Redizad
