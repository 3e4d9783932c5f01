/*
 * Answers layout and state questions by walking up the parent chain on each call, with nothing
 * cached. Scale and screen rectangle come from the outermost enabled canvas, the sorting order
 * from the nearest enabled batch root, and group state from the enabled groups on the way up.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"

namespace platform::ui {

bool Canvas::IsRootCanvas() const {
    for (const SceneObject* p = Owner().Parent(); p; p = p->Parent()) {
        if (const Canvas* c = p->GetComponent<Canvas>(); c && c->Enabled()) return false;
    }
    return true;
}

const Canvas* Canvas::RootCanvas() const {
    const Canvas* root = this;
    for (const SceneObject* p = Owner().Parent(); p; p = p->Parent()) {
        if (const Canvas* c = p->GetComponent<Canvas>(); c && c->Enabled()) root = c;
    }
    return root;
}

Rect Canvas::ScreenRect() const {
    const Canvas* root = RootCanvas();
    Engine& engine = Engine::Get();
    const float w = static_cast<float>(engine.Screen().width);
    const float h = static_cast<float>(engine.Screen().height);
    if (root->renderMode == RenderMode::Camera) {
        // The viewport is a fraction of the screen: x 0.5 and width 0.5 on a 1920-pixel screen
        // give x 960 and width 960.
        const Rect v = engine.MainCamera().viewport;
        return {v.x * w, v.y * h, v.width * w, v.height * h};
    }
    return {0, 0, w, h};
}

float Canvas::EffectiveScale() const {
    const Canvas* root = RootCanvas();
    if (root->referenceSize.x <= 0 || root->referenceSize.y <= 0) return root->scaleFactor > 0 ? root->scaleFactor : 1;
    const Rect screen = ScreenRect();
    if (screen.width <= 0 || screen.height <= 0) return 1;
    const float m = std::clamp(root->matchWidthOrHeight, 0.0f, 1.0f);
    const float lw = std::log2(screen.width / root->referenceSize.x);
    const float lh = std::log2(screen.height / root->referenceSize.y);
    // Blending logarithms gives a geometric mean, so doubling one ratio cancels halving the other.
    // Screen 1600x600 with reference 400x600 and match 0.5 gives logs 2 and 0, blended to 1, so
    // scale 2.
    return std::exp2(lw + (lh - lw) * m);
}

int Canvas::EffectiveSortingOrder() const {
    for (const SceneObject* o = &Owner(); o; o = o->Parent()) {
        const Canvas* c = o->GetComponent<Canvas>();
        if (c && c->Enabled() && c->IsBatchRoot()) return c->sortingOrder;
    }
    return sortingOrder;
}

GroupState GroupStateOf(const SceneObject& object) {
    GroupState s;
    for (const SceneObject* o = &object; o; o = o->Parent()) {
        bool stop = false;
        for (const CanvasGroup* g : o->GetComponents<CanvasGroup>()) {
            if (!g->Enabled()) continue;
            s.alpha *= g->alpha;
            s.interactable = s.interactable && g->interactable;
            s.blocksRaycasts = s.blocksRaycasts && g->blocksRaycasts;
            stop = stop || g->ignoreParentGroups;
        }
        // Checked after the inner loop, so the other groups on the same object still count.
        if (stop) break;
    }
    return s;
}

}  // namespace platform::ui
