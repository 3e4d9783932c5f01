#pragma once
// The quit box of the update screen, a component on the "QuitBoxUI" subtree: the back key (or the
// module) opens it; OK quits the app at once, Cancel closes it and whatever runs behind it goes on.
// Its texts come from the live screen's language table; set up once, on its first run or first
// ShowPanel.
#include "platform/core/Signal.h"
#include "platform/engine/Component.h"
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

class QuitBoxUI final : public platform::Component {
public:
    // Opens the box with the pop of the message box; does nothing while it is already open.
    void ShowPanel();
    // Shrinks the box away and hides it.
    void ClosePanel();
    bool IsShown() const { return shown; }

    void OnStart() override { Init(); }
    void OnDestroyed() override;

    platform::Handle<platform::SceneObject> animMain;
    platform::Handle<platform::ui::Text> text_desc;
    platform::Handle<platform::ui::Text> text_ok;
    platform::Handle<platform::ui::Text> text_cancel;
    platform::Handle<platform::ui::UiRect> rtf_ok;
    platform::Handle<platform::ui::UiRect> rtf_cancel;
    bool inited = false;

private:
    void Init();
    bool shown = false;
    platform::Handle<platform::ui::Button> button_ok;
    platform::Handle<platform::ui::Button> button_cancel;
    platform::Subscription okListener;
    platform::Subscription cancelListener;
};

}  // namespace Redizad
