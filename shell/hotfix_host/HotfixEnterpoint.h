#pragma once
// The module host component on MainHostObject.
// NOTE: placeholder so the hand-over can add it and texts can ask for localisation; loading the module
// is the full implementation's job.
#include "platform/engine/Component.h"

namespace platform { class SceneObject; }

namespace Redizad {

class HotfixEnterpoint : public platform::Component {
public:
    // Asks the module to localise the text of `target` with text id `id`.
    static void SetLocalizationLanguage(platform::SceneObject& target, int id);
    static inline int localizationRequests = 0;
    static void ResetForTests() { localizationRequests = 0; }
};

}  // namespace Redizad
