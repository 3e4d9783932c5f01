/*
 * Passes a text object and its text id to the module host when the component wakes.
 */
#include "shell/boot/LocalizationLanguage.h"

#include "platform/engine/SceneObject.h"
#include "platform/ui/Graphic.h"
#include "shell/hotfix_host/HotfixEnterpoint.h"

namespace Redizad {

void LocalizationLanguage::OnWake() {
    if (Owner().GetComponent<platform::ui::Text>() == nullptr) return;
    // The id is read only here, so it must be set before the component wakes.
    HotfixEnterpoint::SetLocalizationLanguage(Owner(), id);
}

}  // namespace Redizad
