#pragma once
// A graphic that draws nothing and hands the clipping it receives from the rectangle clippers above it
// on to a list of other graphics, so graphics outside the clipper's subtree are clipped with it. The
// list is the scene's manual list, or (when that is empty) every active maskable graphic on the proxy
// and below it when it wakes; it is fixed from then on. Listed graphics that are gone are skipped.
#include <vector>

#include "platform/engine/Math.h"
#include "platform/ui/Event.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ObjectRef.h"

namespace Hotfix {

class ClipProxy final : public platform::ui::Graphic {
public:
    static constexpr const char* kTypeName = "Hotfix.ClipProxy";
    using ClippableEvent = platform::ui::Event<platform::Rect, bool>;

    std::vector<platform::ui::ObjectRef<platform::ui::Graphic>> _manualMaskables;
    std::vector<platform::Handle<platform::ui::Graphic>> _maskableList;
    ClippableEvent onCull;
    ClippableEvent onSetClipRect;

    void OnWake() override;
    void PopulateMesh(platform::ui::UiMesh& mesh) const override { mesh.Clear(); }
    // NOTE: the toolkit's cull flag means "wholly outside the clip"; each listed graphic gets that
    // flag for its own bounds against the clip it holds, so it is hidden only when it lies outside
    // the rectangle itself, whatever the proxy's own flag.
    void Cull(platform::Rect clip, bool valid) override;
    void SetClipRect(platform::Rect clip, bool valid) override;
};

void RegisterClipProxyType();

}  // namespace Hotfix
