/*
 * Keeps a message box's state in plain members and mirrors it onto scene objects when there are
 * some. Show and ShowOK store the text, callbacks and parameter, then ShowPanel applies them to
 * whichever handles resolve and starts the pop. A press goes through PressOK or PressCancel, which
 * close the box first and run the stored callback last, so a callback can open the next box.
 * Attach may therefore come before or after the first Show.
 */
#include "shell/update/VersionMsgBox.h"

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/media/Tween.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/UiRect.h"

namespace Redizad {

using platform::SceneObject;
namespace ui = platform::ui;
namespace media = platform::media;

namespace {

// A missing parent, child or text component gives null, which SetText ignores, so an incomplete
// subtree costs a label and nothing more.
ui::Text* TextAt(SceneObject* from, const char* path) {
    SceneObject* o = from ? from->FindChild(path) : nullptr;
    return o ? o->GetComponent<ui::Text>() : nullptr;
}

void SetText(ui::Text* label, const std::string& text) {
    if (label) label->text = text;
}

}  // namespace

void VersionMsgBox::Attach(SceneObject* transform, const std::function<std::string(int)>& lanString) {
    if (!transform) return;
    this->transform = transform;
    rectTransform = transform->GetComponent<ui::UiRect>();
    rootObject = transform;
    auto* canvas = transform->GetComponent<ui::Canvas>();
    if (!canvas) canvas = transform->AddComponent<ui::Canvas>();
    canvas->overrideSorting = true;
    canvas->sortingOrder = 21;
    canvas->raycastEnabled = true;
    ui::PointerEvents::Ensure();

    SceneObject* main = transform->FindChild("Pop_Main");
    if (!main) platform::Log::Warning("VersionMsgBox: Pop_Main not found under " + transform->Path());
    animMain = main;
    SetText(TextAt(main, "_Title_/Text"), lanString(20021));
    text_desc = TextAt(main, "Desc");
    SceneObject* ok = main ? main->FindChild("OnOK") : nullptr;
    SceneObject* cancel = main ? main->FindChild("OnCancel") : nullptr;
    if (ok) {
        rtf_ok = ok->GetComponent<ui::UiRect>();
        if (auto* b = ok->GetComponent<ui::Button>()) {
            button_ok = b;
            okListener = b->onClick.AddListener([this] { PressOK(); });
        }
        text_ok = TextAt(ok, "Text");
        SetText(text_ok.Get(), lanString(20019));
    }
    if (cancel) {
        rtf_cancel = cancel->GetComponent<ui::UiRect>();
        if (auto* b = cancel->GetComponent<ui::Button>()) {
            button_cancel = b;
            cancelListener = b->onClick.AddListener([this] { PressCancel(); });
        }
        text_cancel = TextAt(cancel, "Text");
        SetText(text_cancel.Get(), lanString(20020));
    }
    // The laid-out positions are read before ApplyButtons below can move OK to x 0; read
    // afterwards, Show would have no position to restore.
    if (auto* r = rtf_ok.Get()) src_x_ok = r->AnchoredPosition().x;
    if (auto* r = rtf_cancel.Get()) src_x_cancel = r->AnchoredPosition().x;
    transform->SetActive(false);
    // A box shown before its subtree was known shows now.
    if (visible) {
        ApplyButtons();
        transform->SetActive(true);
    }
}

void VersionMsgBox::Show(std::string desc, DelegateOKCancel ok, DelegateOKCancel cancel, std::any p) {
    param = std::move(p);
    delegateOK = std::move(ok);
    delegateCancel = std::move(cancel);
    description = std::move(desc);
    cancelShown = true;
    ++showCount;
    ShowPanel();
}

void VersionMsgBox::ShowOK(std::string desc, DelegateOKCancel ok, std::any p) {
    param = std::move(p);
    delegateOK = std::move(ok);
    // Dropped so that the Cancel callback of an earlier Show does not linger behind a box without
    // that button.
    delegateCancel = nullptr;
    description = std::move(desc);
    cancelShown = false;
    ++showCount;
    ShowPanel();
}

void VersionMsgBox::ApplyButtons() {
    SetText(text_desc.Get(), description);
    if (auto* r = rtf_ok.Get()) {
        r->Owner().SetActive(true);
        // A lone OK button sits at x 0 and returns to its own place when Cancel is back: laid out
        // at -120, it is at 0 after ShowOK and at -120 again after Show. The y value is kept.
        r->SetAnchoredPosition({cancelShown ? src_x_ok : 0.0f, r->AnchoredPosition().y});
    }
    if (auto* r = rtf_cancel.Get()) {
        r->Owner().SetActive(cancelShown);
        r->SetAnchoredPosition({src_x_cancel, r->AnchoredPosition().y});
    }
}

void VersionMsgBox::ShowPanel() {
    visible = true;
    ApplyButtons();
    if (auto* root = rootObject.Get()) root->SetActive(true);
    PopIn(animMain.Get());
}

void VersionMsgBox::ClosePanel() {
    // The flag drops at once while the panel still shrinks for 0.3 s, so a second press during the
    // tween is ignored.
    visible = false;
    PopOut(animMain.Get(), rootObject.Get());
}

void VersionMsgBox::PopIn(SceneObject* panel) {
    if (!panel) return;
    // A close still running would hide the box again when it ends.
    media::Tweens::Kill(panel);
    panel->localScale = {kPopFromScale, kPopFromScale, kPopFromScale};
    media::Tweens::ScaleTo(panel, 1.0f, kPopSeconds).SetEase(media::Ease::OutBack).SetRealTime();
}

void VersionMsgBox::PopOut(SceneObject* panel, SceneObject* rootToHide) {
    // The completion callback holds a handle and tests it, because the root may be gone by the
    // time the shrink ends.
    platform::Handle<SceneObject> root(rootToHide);
    if (!panel) {
        // With no panel there is no tween to wait for, so the root is hidden right away.
        if (rootToHide) rootToHide->SetActive(false);
        return;
    }
    media::Tweens::Kill(panel);
    media::Tweens::ScaleTo(panel, kPopFromScale, kPopSeconds)
        .SetEase(media::Ease::InBack)
        .SetRealTime()
        .OnComplete([root] {
            if (auto* r = root.Get()) r->SetActive(false);
        });
}

void VersionMsgBox::PressOK() {
    if (!visible) return;
    ClosePanel();
    // A copy: the callback may show the box again and replace the stored one.
    auto callback = delegateOK;
    if (callback) callback(param);
}

void VersionMsgBox::PressCancel() {
    if (!visible || !cancelShown) return;
    ClosePanel();
    auto callback = delegateCancel;
    if (callback) callback(param);
}

}  // namespace Redizad
