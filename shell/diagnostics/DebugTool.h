#pragma once
// The debug overlay of testers: frame rate, identifiers and the graphics-quality switches. It lives in a
// scene: its child "FPS" carries the text label (on "FPS" or below it) and is hidden at start; the
// scene's buttons named in `changeButtons` call OnClickChange with their index as tag. While the child
// is hidden nothing is counted and the label is not touched.
#include <string>
#include <vector>

#include "platform/core/Signal.h"
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/ui/Graphic.h"

namespace Redizad {

class DebugTool final : public platform::Component {
public:
    static inline platform::Handle<DebugTool> inst;

    // When an overlay exists, rebuilds its info text (the update screen calls it when it starts).
    static void UpdateSetting();
    // Tag 0: next quality level (wrapping to 0); 1: per-pixel lights 1, 2, 3, 4, 1; 2: anti-aliasing 0, 2,
    // 4, 8, 0; 3: texture limit 0..3 wrapping; other tags do nothing. The info text is not rebuilt.
    void OnClickChange(int tag);
    // The info text from the current configuration, identifiers and graphics quality.
    static std::string BuildInfoText();

    // Scene: relative paths of the buttons bound to OnClickChange(index).
    std::vector<std::string> changeButtons;

    platform::Handle<platform::SceneObject> main;
    platform::Handle<platform::ui::Text> text;
    int frame = 0;
    float time = 0;
    std::string FPS;
    std::string qualitySetting;

    void OnStart() override;
    void OnFrame() override;
    void OnDestroyed() override;

private:
    std::vector<platform::Subscription> clicks;
};

}  // namespace Redizad
