/*
 * Runs the quit confirmation box on top of a prepared object tree. Init looks up the parts by
 * path, fills in the texts, connects the two buttons and leaves the box hidden; a part that is not
 * found is skipped. ShowPanel and ClosePanel then switch the `shown` flag and hand the animation
 * to VersionMsgBox. Init has to run before the box is first shown, since its last step hides the
 * owner.
 */
#include "shell/update/QuitBoxUI.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/UiRect.h"
#include "shell/update/VersionMsgBox.h"
#include "shell/update/VersionUpdater.h"

namespace Redizad {

namespace ui = platform::ui;
using platform::SceneObject;

namespace {

// Accepts a null `from` and returns null for a missing child or a child without a Text, so callers
// need a single test.
ui::Text* TextAt(SceneObject* from, const char* path) {
    SceneObject* o = from ? from->FindChild(path) : nullptr;
    return o ? o->GetComponent<ui::Text>() : nullptr;
}

// Without a live VersionUpdater the box still gets a visible text, for example "id=20024
// text=null".
std::string Lan(int id) {
    return VersionUpdater::Inst ? VersionUpdater::Inst->GetLanString(id) : platform::Log::Format("id={0} text=null", id);
}

}  // namespace

void QuitBoxUI::Init() {
    // Both OnStart and ShowPanel come here. A second run would connect the buttons again and hide
    // a box that is already open.
    if (inited) return;
    inited = true;
    ui::PointerEvents::Ensure();
    SceneObject* main = Owner().FindChild("Pop_Main");
    if (!main) platform::Log::Warning("QuitBoxUI: Pop_Main not found under " + Owner().Path());
    animMain = main;
    if (auto* title = TextAt(main, "_Title_/Text")) title->text = Lan(20024);
    text_desc = TextAt(main, "Desc");
    if (auto* t = text_desc.Get()) t->text = Lan(20025);
    if (SceneObject* ok = main ? main->FindChild("OnOK") : nullptr) {
        rtf_ok = ok->GetComponent<ui::UiRect>();
        if (auto* b = ok->GetComponent<ui::Button>()) {
            button_ok = b;
            okListener = b->onClick.AddListener([] {
                platform::Log::Info("QuitBoxUI: quit");
                platform::Engine::Get().RequestQuit();
            });
        }
        text_ok = TextAt(ok, "Text");
        if (auto* t = text_ok.Get()) t->text = Lan(20019);
    }
    if (SceneObject* cancel = main ? main->FindChild("OnCancel") : nullptr) {
        rtf_cancel = cancel->GetComponent<ui::UiRect>();
        if (auto* b = cancel->GetComponent<ui::Button>()) {
            button_cancel = b;
            // This listener captures `this`, so the subscription must not outlive the component;
            // OnDestroyed resets it.
            cancelListener = b->onClick.AddListener([this] { ClosePanel(); });
        }
        text_cancel = TextAt(cancel, "Text");
        if (auto* t = text_cancel.Get()) t->text = Lan(20020);
    }
    shown = false;
    Owner().SetActive(false);
}

void QuitBoxUI::ShowPanel() {
    if (shown) return;
    // Must come before the two lines below: on a first call Init clears `shown` and deactivates
    // the owner, which would undo them.
    Init();
    shown = true;
    Owner().SetActive(true);
    VersionMsgBox::PopIn(animMain.Get());
}

void QuitBoxUI::ClosePanel() {
    if (!shown) return;
    // Cleared before the animation starts, so a second Cancel click during it returns at the test
    // above.
    shown = false;
    VersionMsgBox::PopOut(animMain.Get(), &Owner());
}

void QuitBoxUI::OnDestroyed() {
    okListener.Reset();
    cancelListener.Reset();
    // The pointer is cleared only if it still refers to this box, so one that already refers to
    // another box is kept.
    if (VersionUpdater::quitMsgBox == this) VersionUpdater::quitMsgBox = nullptr;
}

}  // namespace Redizad
