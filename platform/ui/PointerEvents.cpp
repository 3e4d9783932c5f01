/*
 * Turns mouse and touch input into events on scene objects, and builds the ordered draw list used
 * both to find what lies under a point and to cull graphics. Each frame Process takes either the
 * touches or the mouse, and each pointer keeps its own State between frames. A pointer's hit is
 * stored first, then hover, press and drag are handled in that order, all working from that hit.
 * Raycasts read the draw list backwards, because what is drawn last lies nearest. Handlers may
 * destroy objects, so targets are kept as handles and read again between deliveries.
 */
#include "platform/ui/PointerEvents.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/DrawList.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ScrollView.h"

namespace platform::ui {
namespace {

PointerEvents* gCurrent = nullptr;

// Upright box around the transformed rect. All four corners are needed because a rotation can make
// any of them the extreme: a 10 by 10 rect turned by 45 degrees gives a box about 14.1 wide and
// high.
Rect ScreenBounds(const Affine& world, const Rect& r) {
    const Vec2 pts[4] = {world.Apply({r.x, r.y}), world.Apply({r.x, r.y + r.height}),
                         world.Apply({r.x + r.width, r.y + r.height}), world.Apply({r.x + r.width, r.y})};
    float minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
    for (const auto& p : pts) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// Rects that do not meet give a size of zero, not a negative one: spans 0..10 and 20..30 yield x
// 20 and width max(0, 10 - 20) = 0.
Rect Intersect(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// The comparisons are strict, so a graphic that merely touches the edge of its clip counts as
// outside: for 0..10 and 10..20 the test 10 < 10 fails.
bool Overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// What a parent hands down during the walk. It is passed by value, so changes made for one child
// never reach its siblings. The clip is in screen coordinates and has no meaning while hasClip is
// false.
struct WalkState {
    float alpha = 1;
    bool blocks = true;
    bool hasClip = false;
    Rect clip;
};

// Appends one batch in drawing order: an object's own graphics, then its children in sibling
// order. An inactive or destroyed object drops its whole subtree.
void Walk(SceneObject& o, const Canvas* batch, bool isBatchRoot, WalkState state, std::vector<DrawItem>& out) {
    if (!o.ActiveInHierarchy() || o.IsDestroyed()) return;
    // A nested batch root may itself override sorting; without this exemption its own walk would
    // end here at once.
    if (!isBatchRoot) {
        const Canvas* c = o.GetComponent<Canvas>();
        if (c && c->Enabled() && c->overrideSorting) return;  // drawn as its own batch
    }
    // Groups on the same object are combined first, then joined with the inherited state. With
    // alpha 0.5 inherited and 0.5 here the result is 0.25; if one of the groups sets
    // ignoreParentGroups, the inherited part is dropped and the result is 0.5.
    bool ignoreParents = false;
    float groupAlpha = 1;
    bool groupBlocks = true;
    for (const CanvasGroup* g : o.GetComponents<CanvasGroup>()) {
        if (!g->Enabled()) continue;
        groupAlpha *= g->alpha;
        groupBlocks = groupBlocks && g->blocksRaycasts;
        ignoreParents = ignoreParents || g->ignoreParentGroups;
    }
    if (ignoreParents) {
        state.alpha = groupAlpha;
        state.blocks = groupBlocks;
    } else {
        state.alpha *= groupAlpha;
        state.blocks = state.blocks && groupBlocks;
    }
    const Affine world = WorldMatrix(o);
    const Mask* mask = o.GetComponent<Mask>();
    if (mask && !mask->Enabled()) mask = nullptr;
    for (Graphic* g : o.GetComponents<Graphic>()) {
        if (!g->Enabled()) continue;
        DrawItem item;
        item.graphic = g;
        item.canvas = batch;
        item.world = world;
        item.alpha = state.alpha;
        // A hidden mask graphic stays in the list, so it can still be hit by a raycast.
        item.visible = !(mask && !mask->showMaskGraphic);
        item.blocksRaycasts = state.blocks;
        // The state holds only the ancestors' clip at this point; this object's own clip is added
        // further down and must not cut its own graphics.
        g->ApplyClipperClip(state.clip, state.hasClip && g->maskable);
        out.push_back(item);
    }
    // Clippers on this object clip its descendants.
    if (const UiRect* rect = o.GetComponent<UiRect>()) {
        Rect own;
        bool clips = false;
        if (const RectClip* rc = o.GetComponent<RectClip>(); rc && rc->Enabled()) {
            own = ScreenBounds(world, rect->GetRect());
            // Padding moves all four edges outwards, so the size gains twice the amount: padding 5
            // turns x 10, width 100 into x 5, width 110.
            own = {own.x - rc->padding, own.y - rc->padding, own.width + 2 * rc->padding, own.height + 2 * rc->padding};
            clips = true;
        }
        if (mask) {
            const Rect m = ScreenBounds(world, rect->GetRect());
            own = clips ? Intersect(own, m) : m;
            clips = true;
        }
        if (clips) {
            state.clip = state.hasClip ? Intersect(state.clip, own) : own;
            state.hasClip = true;
        }
    }
    for (std::size_t i = 0; i < o.Children().size(); ++i) Walk(*o.Children()[i], batch, false, state, out);
}

// Parents are listed before their children. The stable sort in CollectDrawList keeps this order
// for canvases that compare equal.
void FindBatches(SceneObject& o, std::vector<std::pair<SceneObject*, const Canvas*>>& out) {
    if (!o.ActiveInHierarchy() || o.IsDestroyed()) return;
    const Canvas* c = o.GetComponent<Canvas>();
    if (c && c->Enabled() && c->IsBatchRoot()) out.emplace_back(&o, c);
    for (std::size_t i = 0; i < o.Children().size(); ++i) FindBatches(*o.Children()[i], out);
}

// Group alpha and clip of the ancestors above a nested batch root.
WalkState InheritedState(const SceneObject& root) {
    // A nested batch is walked apart from its ancestors, so what they would have passed down is
    // rebuilt here. Parents are collected from the bottom up and then reversed, because a group
    // that ignores its parents must reset what was gathered above it.
    WalkState s;
    std::vector<const SceneObject*> chain;
    for (const SceneObject* p = root.Parent(); p; p = p->Parent()) chain.push_back(p);
    std::reverse(chain.begin(), chain.end());
    // Groups and clippers count from the outermost enabled canvas downwards, that canvas's own
    // object included.
    bool inCanvas = false;
    for (const SceneObject* o : chain) {
        if (const Canvas* c = o->GetComponent<Canvas>(); c && c->Enabled()) inCanvas = true;
        if (!inCanvas) continue;
        for (const CanvasGroup* g : o->GetComponents<CanvasGroup>()) {
            if (!g->Enabled()) continue;
            if (g->ignoreParentGroups) {
                s.alpha = 1;
                s.blocks = true;
            }
            s.alpha *= g->alpha;
            s.blocks = s.blocks && g->blocksRaycasts;
        }
        const UiRect* rect = o->GetComponent<UiRect>();
        const RectClip* rc = o->GetComponent<RectClip>();
        const Mask* m = o->GetComponent<Mask>();
        if (rect && ((rc && rc->Enabled()) || (m && m->Enabled()))) {
            const Rect own = ScreenBounds(WorldMatrix(*o), rect->GetRect());
            s.clip = s.hasClip ? Intersect(s.clip, own) : own;
            s.hasClip = true;
        }
    }
    return s;
}

bool HandlesOn(const Component& c, PointerEventKind kind) {
    switch (kind) {
        case PointerEventKind::Down: return dynamic_cast<const PointerDownHandler*>(&c) != nullptr;
        case PointerEventKind::Up: return dynamic_cast<const PointerUpHandler*>(&c) != nullptr;
        case PointerEventKind::Click: return dynamic_cast<const PointerClickHandler*>(&c) != nullptr;
        case PointerEventKind::Enter: return dynamic_cast<const PointerEnterHandler*>(&c) != nullptr;
        case PointerEventKind::Exit: return dynamic_cast<const PointerExitHandler*>(&c) != nullptr;
        case PointerEventKind::InitializeDrag: return dynamic_cast<const InitializeDragHandler*>(&c) != nullptr;
        case PointerEventKind::BeginDrag: return dynamic_cast<const BeginDragHandler*>(&c) != nullptr;
        case PointerEventKind::Drag: return dynamic_cast<const DragHandler*>(&c) != nullptr;
        case PointerEventKind::EndDrag: return dynamic_cast<const EndDragHandler*>(&c) != nullptr;
        case PointerEventKind::Drop: return dynamic_cast<const DropHandler*>(&c) != nullptr;
        case PointerEventKind::Scroll: return dynamic_cast<const ScrollHandler*>(&c) != nullptr;
    }
    return false;
}

// The caller must have checked HandlesOn for the same kind: a dynamic_cast to a reference throws
// std::bad_cast when the component lacks the interface. A new event kind needs a case in both
// switches.
void Deliver(Component& c, PointerEventKind kind, PointerData& e) {
    switch (kind) {
        case PointerEventKind::Down: dynamic_cast<PointerDownHandler&>(c).OnPointerDown(e); break;
        case PointerEventKind::Up: dynamic_cast<PointerUpHandler&>(c).OnPointerUp(e); break;
        case PointerEventKind::Click: dynamic_cast<PointerClickHandler&>(c).OnPointerClick(e); break;
        case PointerEventKind::Enter: dynamic_cast<PointerEnterHandler&>(c).OnPointerEnter(e); break;
        case PointerEventKind::Exit: dynamic_cast<PointerExitHandler&>(c).OnPointerExit(e); break;
        case PointerEventKind::InitializeDrag: dynamic_cast<InitializeDragHandler&>(c).OnInitializeDrag(e); break;
        case PointerEventKind::BeginDrag: dynamic_cast<BeginDragHandler&>(c).OnBeginDrag(e); break;
        case PointerEventKind::Drag: dynamic_cast<DragHandler&>(c).OnDrag(e); break;
        case PointerEventKind::EndDrag: dynamic_cast<EndDragHandler&>(c).OnEndDrag(e); break;
        case PointerEventKind::Drop: dynamic_cast<DropHandler&>(c).OnDrop(e); break;
        case PointerEventKind::Scroll: dynamic_cast<ScrollHandler&>(c).OnScroll(e); break;
    }
}

// Tests the same conditions as ExecuteEvent, so an object found through it has a receiver when the
// event is sent.
bool HasHandler(const SceneObject& o, PointerEventKind kind) {
    for (const auto& c : o.Components()) {
        if (!c->IsDestroyed() && c->IsActiveAndEnabled() && HandlesOn(*c, kind)) return true;
    }
    return false;
}

}  // namespace

// Besides returning the list from back to front, this updates the clip and culled state of the
// graphics in it.
std::vector<DrawItem> CollectDrawList() {
    Engine& engine = Engine::Get();
    std::vector<std::pair<SceneObject*, const Canvas*>> batches;
    for (SceneObject* root : engine.Roots()) FindBatches(*root, batches);
    std::vector<std::size_t> order(batches.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const Canvas* ca = batches[a].second;
        const Canvas* cb = batches[b].second;
        const bool camA = ca->RootCanvas()->renderMode == RenderMode::Camera;
        const bool camB = cb->RootCanvas()->renderMode == RenderMode::Camera;
        if (camA != camB) return camA;  // camera canvases below overlays
        if (ca->sortingOrder != cb->sortingOrder) return ca->sortingOrder < cb->sortingOrder;
        // Both canvases share the same mode by now, so camA speaks for both. The farther plane
        // sorts first and is drawn beneath: distance 100 comes before distance 50.
        if (camA && ca->RootCanvas()->planeDistance != cb->RootCanvas()->planeDistance) {
            return ca->RootCanvas()->planeDistance > cb->RootCanvas()->planeDistance;
        }
        return false;
    });
    std::vector<DrawItem> out;
    for (std::size_t i : order) {
        SceneObject* root = batches[i].first;
        Walk(*root, batches[i].second, true, batches[i].second->IsRootCanvas() ? WalkState{} : InheritedState(*root), out);
    }
    // Clips are read back once every clipper (and clip proxy) has delivered its clip.
    for (auto& item : out) {
        Graphic* g = item.graphic;
        item.hasClip = g->HasClip() && g->maskable;
        item.clip = g->ClipRect();
        const UiRect* rect = g->GetUiRect();
        // Cull is called with false as well, so that a graphic which has come back into its clip
        // is released.
        g->Cull(item.clip, item.hasClip && rect && !Overlaps(ScreenBounds(item.world, rect->GetRect()), item.clip));
    }
    return out;
}

// Collecting ends before the first Apply, so a layout change cannot disturb the traversal.
void UpdateCanvases() {
    Engine& engine = Engine::Get();
    std::vector<LayoutGroup*> groups;
    std::function<void(SceneObject&)> collect = [&](SceneObject& o) {
        if (!o.ActiveInHierarchy()) return;
        for (LayoutGroup* g : o.GetComponents<LayoutGroup>()) {
            if (g->Enabled()) groups.push_back(g);
        }
        for (std::size_t i = 0; i < o.Children().size(); ++i) collect(*o.Children()[i]);
    };
    for (SceneObject* root : engine.Roots()) collect(*root);
    for (LayoutGroup* g : groups) g->Apply();  // parents before children
}

// Layout has to be settled before the list is built, since hit rects and clips are computed from
// it. Both steps are repeated on each call.
std::vector<RaycastHit> RaycastAll(Vec2 screenPoint) {
    UpdateCanvases();
    const std::vector<DrawItem> items = CollectDrawList();
    std::vector<RaycastHit> hits;
    // k is unsigned, so it is compared before it is decremented; an empty list skips the loop
    // without wrapping around.
    for (std::size_t k = items.size(); k-- > 0;) {
        const DrawItem& item = items[k];
        Graphic* g = item.graphic;
        // Alpha and visible are not consulted: a group with alpha 0 does not by itself let the
        // pointer through, but one with blocksRaycasts off does.
        if (!g->raycastTarget || !item.blocksRaycasts || g->IsCulled() || !item.canvas->raycastEnabled) continue;
        const UiRect* rect = g->GetUiRect();
        if (!rect || !item.world.Invertible()) continue;
        // The rect is tested in local space, where rotation and scale do not distort it, while the
        // clip is an upright screen box and takes the screen point. A matrix without an inverse,
        // as with a scale of zero, cannot be hit.
        const Vec2 local = item.world.Inverse().Apply(screenPoint);
        if (!rect->GetRect().Contains(local)) continue;
        if (item.hasClip && !item.clip.Contains(screenPoint)) continue;
        if (!g->IsRaycastLocationValid(screenPoint)) continue;
        bool accepted = true;
        // Filters on the graphic's object and its ancestors, up to and including the canvas's
        // object, can veto the hit. A refusal drops only this graphic; the ones behind it are
        // still tried.
        for (const SceneObject* o = &g->Owner(); o && accepted; o = o->Parent()) {
            for (const auto& c : o->Components()) {
                const auto* filter = dynamic_cast<const RaycastFilter*>(c.get());
                if (filter && c->Enabled() && !c->IsDestroyed() && !filter->IsRaycastLocationValid(screenPoint)) {
                    accepted = false;
                    break;
                }
            }
            if (o == &item.canvas->Owner()) break;
        }
        if (!accepted) continue;
        RaycastHit hit;
        hit.object = &g->Owner();
        hit.graphic = g;
        hit.depth = static_cast<int>(k);
        hits.push_back(hit);
    }
    return hits;
}

RaycastHit Raycast(Vec2 screenPoint) {
    auto hits = RaycastAll(screenPoint);
    return hits.empty() ? RaycastHit{} : hits.front();
}

// Receivers are gathered as handles before the first delivery, since a handler may add or destroy
// components. The second loop checks only for destruction, so a component disabled by an earlier
// receiver still gets the event.
bool ExecuteEvent(SceneObject* target, PointerEventKind kind, PointerData& data) {
    if (!target || target->IsDestroyed()) return false;
    Handle<SceneObject> guard(target);
    std::vector<Handle<Component>> receivers;
    for (const auto& c : target->Components()) {
        if (!c->IsDestroyed() && c->IsActiveAndEnabled() && HandlesOn(*c, kind)) receivers.emplace_back(c.get());
    }
    for (const auto& h : receivers) {
        if (Component* c = h.Get(); c && !c->IsDestroyed()) Deliver(*c, kind, data);
    }
    return !receivers.empty();
}

SceneObject* FindEventHandler(SceneObject* start, PointerEventKind kind) {
    for (SceneObject* o = start; o; o = o->Parent()) {
        if (!o->IsDestroyed() && HasHandler(*o, kind)) return o;
    }
    return nullptr;
}

// Only the nearest handling object gets the event; its parents are not told as well.
SceneObject* ExecuteHierarchy(SceneObject* start, PointerEventKind kind, PointerData& data) {
    SceneObject* target = FindEventHandler(start, kind);
    if (target) ExecuteEvent(target, kind, data);
    return target;
}

// ---- PointerEvents ---------------------------------------------------------------------------------

PointerEvents* PointerEvents::Current() { return gCurrent; }

PointerEvents& PointerEvents::Ensure() {
    if (gCurrent && !gCurrent->IsDestroyed()) return *gCurrent;
    SceneObject* o = Engine::Get().CreateObject("PointerEvents");
    o->MarkSurviveSceneChange();
    return *o->AddComponent<PointerEvents>();
}

// The callback captures this, so the subscription must not outlive the component; OnDestroyed
// resets it first. While the component is disabled the callback leaves the input alone.
void PointerEvents::OnWake() {
    gCurrent = this;
    pump = Engine::Get().AddFramePump([this] {
        if (IsActiveAndEnabled()) Process();
    });
}

void PointerEvents::OnDestroyed() {
    pump.Reset();
    // If another system has woken since, destroying this one must not clear the newer.
    if (gCurrent == this) gCurrent = nullptr;
}

// The pointer leads into a vector, so it holds only until a later call adds a state or
// ProcessTouches erases some. The callers fetch it anew for each pointer.
PointerEvents::State* PointerEvents::StateFor(int pointerId) {
    for (auto& s : states) {
        if (s.data.pointerId == pointerId) return &s;
    }
    State s;
    s.data.pointerId = pointerId;
    states.push_back(s);
    return &states.back();
}

const PointerData* PointerEvents::Pointer(int pointerId) const {
    for (const auto& s : states) {
        if (s.data.pointerId == pointerId) return &s.data;
    }
    return nullptr;
}

bool PointerEvents::IsPointerOverUi(int pointerId) const {
    const PointerData* p = Pointer(pointerId);
    return p && p->currentRaycast.IsValid();
}

void PointerEvents::Process() {
    Input& input = Engine::Get().GetInput();
    if (input.TouchCount() > 0) ProcessTouches();
    else if (mouseEnabled) ProcessMouse();
}

void PointerEvents::ProcessMouse() {
    Input& input = Engine::Get().GetInput();
    const Vec2 pos = input.MousePosition();
    for (int b = 0; b < 3; ++b) {
        // Buttons 0, 1 and 2 become ids -1, -2 and -3. ProcessTouches relies on the negative sign
        // to keep these states when it drops lifted fingers.
        State& s = *StateFor(-1 - b);
        s.data.button = static_cast<PointerButton>(b);
        s.data.delta = pos - s.data.position;
        s.data.position = pos;
        const bool pressed = input.GetMouseButtonDown(b);
        const bool released = input.GetMouseButtonUp(b);
        // Hover and scroll follow the left pointer only, so they are delivered once per frame.
        if (b == 0 || pressed || released || s.down) {
            s.data.currentRaycast = Raycast(pos);
        }
        if (b == 0) {
            UpdateHover(s, s.data.currentRaycast.object.Get());
            if (input.WheelDelta() != 0) {
                s.data.scrollDelta = {0, input.WheelDelta()};
                ExecuteHierarchy(s.data.currentRaycast.object.Get(), PointerEventKind::Scroll, s.data);
                s.data.scrollDelta = {0, 0};
            }
        }
        ProcessPress(s, pressed, released);
        // On release ProcessPress has already cleared pointerDrag, so no drag event follows the
        // end-drag.
        if (s.down || s.data.dragging) ProcessDrag(s);
        if (released) {
            s.down = false;
        }
    }
}

void PointerEvents::ProcessTouches() {
    Input& input = Engine::Get().GetInput();
    for (const Touch& t : input.Touches()) {
        State& s = *StateFor(t.fingerId);
        const bool pressed = t.phase == TouchPhase::Began;
        const bool released = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
        // A landing finger has no earlier position, so its first delta is made zero.
        if (pressed) s.data.position = t.position;
        s.data.delta = t.position - s.data.position;
        s.data.position = t.position;
        s.data.button = PointerButton::Left;
        s.data.currentRaycast = Raycast(t.position);
        if (pressed) UpdateHover(s, s.data.currentRaycast.object.Get());
        else if (!released) UpdateHover(s, s.data.currentRaycast.object.Get());
        ProcessPress(s, pressed, released);
        if (s.down || s.data.dragging) ProcessDrag(s);
        if (released) {
            s.down = false;
            UpdateHover(s, nullptr);
        }
    }
    // Erasing waits until the loop is over, because removing an element moves the states behind
    // it.
    std::erase_if(states, [](const State& s) { return s.data.pointerId >= 0 && !s.down && !s.data.dragging; });
}

// Compares the hit object and its ancestors with those of the last call. Moving from button A to
// its sibling B under a panel sends exit to A and enter to B; the panel is in both chains and gets
// neither. Exits run from the innermost object outwards, enters from the outermost inwards.
void PointerEvents::UpdateHover(State& s, SceneObject* hit) {
    PointerData& e = s.data;
    std::vector<Handle<SceneObject>> chain;
    for (SceneObject* o = hit; o; o = o->Parent()) chain.emplace_back(o);
    auto contains = [](const std::vector<Handle<SceneObject>>& list, SceneObject* o) {
        return std::any_of(list.begin(), list.end(), [&](const Handle<SceneObject>& h) { return h.Get() == o; });
    };
    const auto previous = e.hovered;
    for (const auto& h : previous) {
        SceneObject* o = h.Get();
        if (o && !contains(chain, o)) ExecuteEvent(o, PointerEventKind::Exit, e);
    }
    e.pointerEnter = hit;
    e.hovered = chain;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        SceneObject* o = it->Get();
        if (o && !contains(previous, o)) ExecuteEvent(o, PointerEventKind::Enter, e);
    }
}

// Both flags can be set in one frame. The press half runs first, so a quick tap still gets its
// down before its up and click.
void PointerEvents::ProcessPress(State& s, bool pressed, bool released) {
    PointerData& e = s.data;
    Engine& engine = Engine::Get();
    if (pressed) {
        s.down = true;
        e.eligibleForClick = true;
        // With no delta, ProcessDrag cannot begin a drag later in this same frame.
        e.delta = {0, 0};
        e.dragging = false;
        e.used = false;
        e.useDragThreshold = true;
        e.pressPosition = e.position;
        e.pressRaycast = e.currentRaycast;
        SceneObject* hit = e.currentRaycast.object.Get();
        SceneObject* press = ExecuteHierarchy(hit, PointerEventKind::Down, e);
        // An object that handles only clicks still counts as pressed, or the release would have
        // nothing to click.
        if (!press) press = FindEventHandler(hit, PointerEventKind::Click);
        const float now = engine.UnscaledTime();
        if (press && press == e.pointerPress.Get() && now - e.clickTime < 0.3f) ++e.clickCount;
        else e.clickCount = 1;
        e.clickTime = now;
        e.pointerPress = press;
        e.rawPointerPress = hit;
        e.pointerDrag = FindEventHandler(hit, PointerEventKind::Drag);
        // Sent before it is known whether the pointer will move. A handler can clear
        // useDragThreshold here to let the drag begin with the first movement.
        if (SceneObject* d = e.pointerDrag.Get()) ExecuteEvent(d, PointerEventKind::InitializeDrag, e);
    }
    if (released) {
        SceneObject* hit = e.currentRaycast.object.Get();
        if (SceneObject* p = e.pointerPress.Get()) ExecuteEvent(p, PointerEventKind::Up, e);
        // The click handler under the release point must be the pressed object itself, so sliding
        // off a button before letting go gives no click.
        SceneObject* clickTarget = FindEventHandler(hit, PointerEventKind::Click);
        if (SceneObject* p = e.pointerPress.Get(); p && e.eligibleForClick && p == clickTarget) {
            ExecuteEvent(p, PointerEventKind::Click, e);
        } else if (e.dragging) {
            // Drop goes out while pointerDrag is still set, so the receiver can see what was
            // dragged; end-drag follows it.
            ExecuteHierarchy(hit, PointerEventKind::Drop, e);
        }
        e.eligibleForClick = false;
        e.pointerPress = Handle<SceneObject>();
        e.rawPointerPress = Handle<SceneObject>();
        if (e.dragging) {
            if (SceneObject* d = e.pointerDrag.Get()) ExecuteEvent(d, PointerEventKind::EndDrag, e);
        }
        e.dragging = false;
        e.pointerDrag = Handle<SceneObject>();
        // The pointer may have left the pressed object while held: refresh hover now.
        if (e.pointerId < 0) UpdateHover(s, hit);
    }
}

void PointerEvents::ProcessDrag(State& s) {
    PointerData& e = s.data;
    SceneObject* drag = e.pointerDrag.Get();
    if (!drag || !s.down) return;
    if (!e.dragging) {
        const bool moved = e.IsPointerMoving();
        // Measured from the press point, so slow movement adds up: from (100, 100) to (106, 108)
        // is a distance of 10, which begins a drag at a threshold of 10.
        const bool beyond = !e.useDragThreshold || (e.position - e.pressPosition).Magnitude() >= dragThresholdPixels;
        if (!moved || !beyond) return;
        ExecuteEvent(drag, PointerEventKind::BeginDrag, e);
        e.dragging = true;
        // A drag taken by another object ends the press: no click.
        if (SceneObject* p = e.pointerPress.Get(); p && p != drag) {
            // The up is sent now because pointerPress is cleared below and the later release will
            // no longer reach this object.
            ExecuteEvent(p, PointerEventKind::Up, e);
            e.eligibleForClick = false;
            e.pointerPress = Handle<SceneObject>();
            e.rawPointerPress = Handle<SceneObject>();
        }
    }
    if (e.dragging && e.IsPointerMoving()) {
        if (SceneObject* d = e.pointerDrag.Get()) ExecuteEvent(d, PointerEventKind::Drag, e);
    }
}

}  // namespace platform::ui
