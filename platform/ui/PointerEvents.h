#pragma once
// The pointer event system: turns the mouse and touches of platform::Input into UI events. Each frame
// (before components step) it raycasts every pointer through the canvases' graphics, topmost first,
// and delivers down, up, click, enter, exit, begin-drag, drag, end-drag, drop and scroll to the
// nearest object up the hierarchy that handles the event. A drag begins once the pointer moved
// `dragThresholdPixels` from where it went down; beginning a drag on another object than the pressed
// one cancels the pending click (so a button inside a scroll view does not fire when dragged).
//
// One PointerEvents component per scene (put it on any object); Current() finds the live one.
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Signal.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/engine/SceneObject.h"

namespace platform::ui {

class Graphic;

enum class PointerButton { Left = 0, Right = 1, Middle = 2 };

struct RaycastHit {
    Handle<SceneObject> object;
    Handle<Graphic> graphic;
    int depth = 0;  // draw position (higher is nearer)
    bool IsValid() const { return static_cast<bool>(object); }
};

struct PointerData {
    int pointerId = -1;  // mouse: -1 left, -2 right, -3 middle; touches: finger id
    PointerButton button = PointerButton::Left;
    Vec2 position;
    Vec2 delta;
    Vec2 pressPosition;
    Vec2 scrollDelta;
    float clickTime = 0;
    int clickCount = 0;
    bool dragging = false;
    bool eligibleForClick = false;
    bool useDragThreshold = true;
    // A handler may mark the event used; nothing else consults it.
    bool used = false;
    RaycastHit currentRaycast;
    RaycastHit pressRaycast;
    Handle<SceneObject> pointerEnter;      // the object under the pointer (hit object)
    Handle<SceneObject> pointerPress;      // the object that received down (or takes the click)
    Handle<SceneObject> rawPointerPress;   // the object hit when the pointer went down
    Handle<SceneObject> pointerDrag;       // the object receiving drag events
    std::vector<Handle<SceneObject>> hovered;
    bool IsPointerMoving() const { return delta.x != 0 || delta.y != 0; }
};

// Handler interfaces; a component implements the ones it cares about.
class PointerDownHandler { public: virtual ~PointerDownHandler() = default; virtual void OnPointerDown(PointerData& e) = 0; };
class PointerUpHandler { public: virtual ~PointerUpHandler() = default; virtual void OnPointerUp(PointerData& e) = 0; };
class PointerClickHandler { public: virtual ~PointerClickHandler() = default; virtual void OnPointerClick(PointerData& e) = 0; };
class PointerEnterHandler { public: virtual ~PointerEnterHandler() = default; virtual void OnPointerEnter(PointerData& e) = 0; };
class PointerExitHandler { public: virtual ~PointerExitHandler() = default; virtual void OnPointerExit(PointerData& e) = 0; };
// Told when a press may turn into a drag (before any begin-drag); scroll views stop their motion.
class InitializeDragHandler { public: virtual ~InitializeDragHandler() = default; virtual void OnInitializeDrag(PointerData& e) = 0; };
class BeginDragHandler { public: virtual ~BeginDragHandler() = default; virtual void OnBeginDrag(PointerData& e) = 0; };
class DragHandler { public: virtual ~DragHandler() = default; virtual void OnDrag(PointerData& e) = 0; };
class EndDragHandler { public: virtual ~EndDragHandler() = default; virtual void OnEndDrag(PointerData& e) = 0; };
class DropHandler { public: virtual ~DropHandler() = default; virtual void OnDrop(PointerData& e) = 0; };
class ScrollHandler { public: virtual ~ScrollHandler() = default; virtual void OnScroll(PointerData& e) = 0; };

enum class PointerEventKind { Down, Up, Click, Enter, Exit, InitializeDrag, BeginDrag, Drag, EndDrag, Drop, Scroll };

// Delivers one event to the handlers on `target` itself; true when one handled it.
bool ExecuteEvent(SceneObject* target, PointerEventKind kind, PointerData& data);
// The nearest object from `start` up that handles `kind` (nullptr when none).
SceneObject* FindEventHandler(SceneObject* start, PointerEventKind kind);
// Delivers to the nearest handler from `start` up; returns the object that handled it.
SceneObject* ExecuteHierarchy(SceneObject* start, PointerEventKind kind, PointerData& data);

// Brings clippers, layout groups and canvases up to date (before a raycast or a draw).
void UpdateCanvases();
// Every graphic under `screenPoint`, nearest first.
std::vector<RaycastHit> RaycastAll(Vec2 screenPoint);
// The nearest graphic under `screenPoint`.
RaycastHit Raycast(Vec2 screenPoint);

class PointerEvents final : public Component {
public:
    float dragThresholdPixels = 10;
    // Treat the mouse as a pointer (on by default; touches are processed whenever present).
    bool mouseEnabled = true;

    static PointerEvents* Current();
    // The live system, created on an object "PointerEvents" when there is none.
    static PointerEvents& Ensure();

    // Processes this frame's input; runs from the engine's frame pump, tests need not call it.
    void Process();
    // The pointer data of a live pointer (mouse: -1), or nullptr.
    const PointerData* Pointer(int pointerId) const;
    // Whether the mouse or a touch is over a raycastable UI element.
    bool IsPointerOverUi(int pointerId = -1) const;

    void OnWake() override;
    void OnDestroyed() override;

private:
    struct State {
        PointerData data;
        bool down = false;
    };
    State* StateFor(int pointerId);
    void ProcessMouse();
    void ProcessTouches();
    void ProcessPress(State& s, bool pressed, bool released);
    void ProcessMove(State& s);
    void ProcessDrag(State& s);
    void UpdateHover(State& s, SceneObject* hit);
    std::vector<State> states;
    Subscription pump;
};

}  // namespace platform::ui
