/*
 * Repeats each cull and clip call it receives on a list of graphic handles. OnWake builds the list
 * from the manual references, so these must be set before it runs. Cull and SetClipRect share one
 * order: base class, listed graphics, then the event, so listeners run after the list has been
 * updated.
 */
#include "shell/ui/masks/ClipProxy.h"

#include <algorithm>
#include <string>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiTypes.h"

namespace Hotfix {

using platform::Rect;
using platform::ui::Graphic;

namespace {

// The graphic's rectangle in screen pixels (world units are screen pixels).
bool ScreenBounds(const Graphic& g, Rect& out) {
    const platform::ui::UiRect* rect = g.GetUiRect();
    if (!rect) return false;
    // Taking the minimum and maximum of the corners gives an upright box that also encloses a
    // rotated rectangle. The box can be larger than the graphic, so a rotated one near the clip
    // may count as overlapping.
    const auto corners = rect->WorldCorners();
    float x0 = corners[0].x, y0 = corners[0].y, x1 = x0, y1 = y0;
    for (const auto& c : corners) {
        x0 = std::min(x0, c.x);
        y0 = std::min(y0, c.y);
        x1 = std::max(x1, c.x);
        y1 = std::max(y1, c.y);
    }
    out = {x0, y0, x1 - x0, y1 - y0};
    return true;
}

bool Overlaps(const Rect& a, const Rect& b) {
    // Strict comparisons: boxes that only share an edge do not overlap, such as x 0 to 10 beside x
    // 10 to 20.
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

void CollectGraphics(platform::SceneObject& o, std::vector<platform::Handle<Graphic>>& out) {
    // An inactive object ends the walk for its whole subtree.
    if (!o.ActiveInHierarchy() || o.IsDestroyed()) return;
    for (Graphic* g : o.GetComponents<Graphic>()) {
        if (g->Enabled() && g->maskable) out.emplace_back(g);
    }
    for (std::size_t i = 0; i < o.Children().size(); ++i) CollectGraphics(*o.Children()[i], out);
}

}  // namespace

void ClipProxy::OnWake() {
    _maskableList.clear();
    if (_manualMaskables.empty()) {
        CollectGraphics(Owner(), _maskableList);
        return;
    }
    for (const auto& ref : _manualMaskables) _maskableList.emplace_back(ref.Get(Owner()));
}

void ClipProxy::Cull(Rect clip, bool valid) {
    Graphic::Cull(clip, valid);
    for (const auto& h : _maskableList) {
        Graphic* g = h.IsGone() ? nullptr : h.Get();
        // The proxy can be in its own list, since it is a Graphic too. Calling Cull on itself here
        // would recurse without end.
        if (!g || g == this) continue;
        Rect bounds;
        // The order of the tests matters: ScreenBounds fills bounds before Overlaps reads it. A
        // graphic without a clip or a rectangle gets false.
        g->Cull(clip, g->HasClip() && ScreenBounds(*g, bounds) && !Overlaps(bounds, clip));
    }
    onCull.Invoke(clip, valid);
}

void ClipProxy::SetClipRect(Rect clip, bool valid) {
    Graphic::SetClipRect(clip, valid);
    for (const auto& h : _maskableList) {
        Graphic* g = h.IsGone() ? nullptr : h.Get();
        if (g && g != this) g->SetClipRect(clip, valid);
    }
    onSetClipRect.Invoke(clip, valid);
}

void RegisterClipProxyType() {
    platform::ComponentRegistry::Register<ClipProxy>(ClipProxy::kTypeName)
        .Field("maskables", [](platform::Component& c, const platform::Json& v) {
            if (!v.is_array() || v.size() > 256) return false;
            std::vector<platform::ui::ObjectRef<Graphic>> refs;
            for (const auto& item : v) {
                // One entry that is not a string rejects the whole list and leaves the previous
                // references in place.
                if (!item.is_string()) return false;
                refs.emplace_back().SetPath(item.get<std::string>());
            }
            static_cast<ClipProxy&>(c)._manualMaskables = std::move(refs);
            return true;
        });
}

}  // namespace Hotfix
