// The button sounds, the large-number labels, the pointer components and the hollow-out mask as the
// module sees them:
//   Redizad.ButtonSoundPlayer   PlaySound(idx), Open(on), IsOpen (read and write)
//   Redizad.GoldNumTool         NumUnit(num) -> label text
//   Redizad.CustomPointerClick  Get(go) (static: the component, added when missing), ClearAllLister()
//                               and the listeners onDown, onUp, onClick, onEnter, onExit, onDrag,
//                               onBeginDrag, onEndDrag (function(go, eventData), write-only)
//   Redizad.PointerButton,      onPointerDown, onPointerUp (read: a Redizad.ButtonEvent with
//   Redizad.CustomPointerButton AddListener(f), RemoveAllListeners(), Invoke(); write: a function that
//                               replaces the module's listeners)
//   Redizad.ColorTintButton,    interactableColor (write-only: true the normal look, false the disabled
//   Redizad.SpriteSwapButton    look; clicks still arrive)
//   Redizad.LongClickCTButton,  interactableColor and onLongClick (an event, as above)
//   Redizad.LongClickSSButton
//   Redizad.LongClickButton     onLongClick, onShortClick (events, as above)
//   Redizad.PointerEventData    what a pointer listener receives (a copy): position, delta,
//                               pressPosition (Vector2), pointerId, clickCount, dragging
//   Redizad.HollowOutMask       SetTarget(rect) or SetTarget(pos, size), onClick (function(), write-only)
// Listeners the module adds to an event stay registered as long as the component's object lives.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/ui/UiRect.h"
#include "shell/hotfix_host/GeneratedBindings.h"
#include "shell/hotfix_host/LiveComponentHandle.h"
#include "shell/hotfix_host/ModuleHandles.h"
#include "shell/ui/buttons/PressButtons.h"
#include "shell/ui/masks/HollowOutMask.h"
#include "shell/ui/sound/ButtonSounds.h"
#include "shell/ui/units/GoldNumTool.h"

namespace Redizad {
namespace {

using interp::Vector2;
using interp::Value;

// These two empty types only give the static functions a type to be registered under. Their tables
// have no instance methods, so no object of either is needed.
struct ButtonSoundPlayerTable {};
struct GoldNumToolTable {};

// The engine passes its pointer data by reference for the length of a callback; this copy holds
// plain values, so the module can keep it after the listener has returned.
struct PointerEventData {
    Vector2 position, delta, pressPosition;
    int pointerId = 0;
    int clickCount = 0;
    bool dragging = false;
    friend bool operator==(const PointerEventData&, const PointerEventData&) = default;
};

// The values are matched to the fields by position, so this order must follow the declaration
// order above. The three vectors share one type, as do pointerId and clickCount, and a swap would
// compile without complaint.
PointerEventData Snapshot(const platform::ui::PointerData& e) {
    return {{e.position.x, e.position.y}, {e.delta.x, e.delta.y}, {e.pressPosition.x, e.pressPosition.y},
            e.pointerId, e.clickCount, e.dragging};
}

// Keeps the subscriptions of module listeners on the object whose event they listen to, so they end
// with it. Not registered as a template type; it exists only for this.
class ModuleListeners final : public platform::Component {
public:
    // The event's address serves as a key that tells the entries of one event from those of
    // another. It is only compared, not dereferenced.
    std::vector<std::pair<const platform::ui::Event<>*, platform::Subscription>> subscriptions;
};

// A click-like event of a button as the module sees it: AddListener(f), RemoveAllListeners() (the
// module's own listeners; the scene's stay), Invoke(). Assigning a function to the button's field
// replaces the module's listeners of that event with it (nil: removes them).
struct ButtonEventHandle {
    platform::Handle<platform::Component> button;
    platform::ui::Event<>* event = nullptr;  // a member of the button, valid while it lives
    friend bool operator==(const ButtonEventHandle&, const ButtonEventHandle&) = default;

    platform::ui::Event<>& Live() const {
        if (button.IsGone()) throw std::runtime_error("the button is destroyed");
        return *event;
    }
    void AddListener(std::function<void()> f) const {
        platform::ui::Event<>& e = Live();
        if (!f) return;
        platform::SceneObject& owner = button.Get()->Owner();
        auto* holder = owner.GetComponent<ModuleListeners>();
        if (!holder) holder = owner.AddComponent<ModuleListeners>();
        holder->subscriptions.emplace_back(&e, e.AddListener(std::move(f)));
    }
    void RemoveAllListeners() const {
        platform::ui::Event<>& e = Live();
        if (auto* holder = button.Get()->Owner().GetComponent<ModuleListeners>()) {
            std::erase_if(holder->subscriptions, [&](const auto& s) { return s.first == &e; });
        }
    }
    void Replace(std::function<void()> f) const {
        RemoveAllListeners();
        AddListener(std::move(f));
    }
};

// `name` of a button as a read and write event field.
template <class H, class B>
void EventField(interp::TypeBinder<H>& binder, const char* name, platform::ui::Event<> B::*member) {
    binder.Property(
        name, [member](const H& h) { return ButtonEventHandle{&h.Live(), &(h.Live().*member)}; },
        [member](H& h, std::function<void()> f) { ButtonEventHandle{&h.Live(), &(h.Live().*member)}.Replace(std::move(f)); });
}

using ClickHandle = LiveHandle<CustomPointerClick>;
using PointerButtonHandle = LiveHandle<PointerButton>;
using CustomPointerButtonHandle = LiveHandle<CustomPointerButton>;
using MaskHandle = LiveHandle<HollowOutMask>;
using PointerListener = std::function<void(SceneObjectHandle, PointerEventData)>;

auto ClickListener(CustomPointerClick::PointerDelegate CustomPointerClick::*member) {
    // The field has room for one delegate, so a second assignment replaces the first, whereas
    // AddListener on a button event accumulates. An empty function leaves call empty and clears
    // the field.
    return [member](ClickHandle& h, PointerListener f) {
        CustomPointerClick::PointerDelegate call;
        if (f) {
            // The handle and the snapshot are made anew for each event, so the module gets neither
            // the engine's reference to the object nor its event data.
            call = [f = std::move(f)](platform::SceneObject& go, platform::ui::PointerData& e) {
                f(SceneObjectHandle{&go}, Snapshot(e));
            };
        }
        h.Live().*member = std::move(call);
    };
}

bool BindPointerClick(interp::Domain& d) {
    auto data = d.BindType<PointerEventData>("Redizad.PointerEventData")
                    .Property("position", &PointerEventData::position)
                    .Property("delta", &PointerEventData::delta)
                    .Property("pressPosition", &PointerEventData::pressPosition)
                    .Property("pointerId", &PointerEventData::pointerId)
                    .Property("clickCount", &PointerEventData::clickCount)
                    .Property("dragging", &PointerEventData::dragging);
    // The getter returns an empty listener without looking at the handle, so reading a listener
    // field raises no error even when the component is gone.
    auto none = [](const ClickHandle&) { return PointerListener{}; };
    using C = CustomPointerClick;
    auto click = d.BindType<ClickHandle>(C::kTypeName)
                     .Function("Get",
                               [](SceneObjectHandle go) {
                                   // The object is tested before it is dereferenced for C::Get,
                                   // which takes a reference and so could not report a missing
                                   // object itself.
                                   platform::SceneObject* o = go.Live();
                                   if (!o) throw std::runtime_error("CustomPointerClick.Get: the object is gone");
                                   return ClickHandle{C::Get(*o)};
                               })
                     .Method("ClearAllLister", [](ClickHandle& h) { h.Live().ClearAllLister(); })
                     .Property("onDown", none, ClickListener(&C::onDown))
                     .Property("onUp", none, ClickListener(&C::onUp))
                     .Property("onClick", none, ClickListener(&C::onClick))
                     .Property("onEnter", none, ClickListener(&C::onEnter))
                     .Property("onExit", none, ClickListener(&C::onExit))
                     .Property("onDrag", none, ClickListener(&C::onDrag))
                     .Property("onBeginDrag", none, ClickListener(&C::onBeginDrag))
                     .Property("onEndDrag", none, ClickListener(&C::onEndDrag));
    return CheckBinding(data, "Redizad.PointerEventData") && CheckBinding(click, C::kTypeName);
}

template <class H>
bool BindPointerButton(interp::Domain& d, const char* typeName) {
    auto b = d.BindType<H>(typeName);
    EventField(b, "onPointerDown", &PointerButton::onPointerDown);
    EventField(b, "onPointerUp", &PointerButton::onPointerUp);
    return CheckBinding(b, typeName);
}

// interactableColor (write-only: reading gives nil) of the colour-tint and sprite-swap buttons.
template <class H>
void InteractableColor(interp::TypeBinder<H>& binder) {
    binder.Property(
        "interactableColor", [](const H&) { return Value(); },
        [](H& h, bool v) { h.Live().SetInteractableColor(v); });
}

template <class T>
bool BindPressButton(ModuleRuntime& runtime, const char* typeName) {
    using H = LiveHandle<T>;
    WrapComponentType<T>(runtime, typeName);
    auto b = runtime.Domain().BindType<H>(typeName);
    if constexpr (std::is_base_of_v<EffectButton, T>) InteractableColor(b);
    if constexpr (std::is_base_of_v<LongClickRepeat, T>) EventField(b, "onLongClick", &LongClickRepeat::onLongClick);
    if constexpr (std::is_same_v<T, LongClickButton>) {
        EventField(b, "onLongClick", &LongClickButton::onLongClick);
        EventField(b, "onShortClick", &LongClickButton::onShortClick);
    }
    return CheckBinding(b, typeName);
}

bool BindPointerButtons(ModuleRuntime& runtime) {
    auto& d = runtime.Domain();
    auto event = d.BindType<ButtonEventHandle>("Redizad.ButtonEvent")
                     .Method("AddListener", [](ButtonEventHandle& e, std::function<void()> f) { e.AddListener(std::move(f)); })
                     .Method("RemoveAllListeners", [](ButtonEventHandle& e) { e.RemoveAllListeners(); })
                     .Method("Invoke", [](ButtonEventHandle& e) { e.Live().Invoke(); });
    bool ok = CheckBinding(event, "Redizad.ButtonEvent");
    ok = BindPointerButton<PointerButtonHandle>(d, PointerButton::kTypeName) && ok;
    ok = BindPointerButton<CustomPointerButtonHandle>(d, CustomPointerButton::kTypeName) && ok;
    ok = BindPressButton<ColorTintButton>(runtime, "Redizad.ColorTintButton") && ok;
    ok = BindPressButton<SpriteSwapButton>(runtime, "Redizad.SpriteSwapButton") && ok;
    ok = BindPressButton<LongClickCTButton>(runtime, "Redizad.LongClickCTButton") && ok;
    ok = BindPressButton<LongClickSSButton>(runtime, "Redizad.LongClickSSButton") && ok;
    return BindPressButton<LongClickButton>(runtime, "Redizad.LongClickButton") && ok;
}

bool BindHollowOutMask(interp::Domain& d) {
    auto b = d.BindType<MaskHandle>(HollowOutMask::kTypeName)
                 .Method("SetTarget",
                         [](MaskHandle& h, Value first, std::optional<Vector2> size) {
                             HollowOutMask& mask = h.Live();
                             // The presence of size selects the form. SetTarget((10, 20), (100,
                             // 50)) has a size, so the mask gets position (10, 20) and size (100,
                             // 50); SetTarget(rect) has none and goes on to the component branch.
                             if (size) {
                                 const auto pos = first.AsVector2();
                                 if (!pos) throw std::runtime_error("SetTarget(pos, size): pos must be a Vector2");
                                 mask.SetTarget(platform::Vec2{pos->x, pos->y}, platform::Vec2{size->x, size->y});
                                 return;
                             }
                             platform::ui::UiRect* rect = nullptr;
                             // Nil is accepted and reaches the mask as a null rect. Any other
                             // value has to be a live UI.Rect.
                             if (!first.IsNil()) {
                                 const auto c = first.AsNative<ComponentHandle>();
                                 // Three cases end in a null rect here: a value that is not a
                                 // component, a component that is gone, and a component that is
                                 // not a UiRect. All raise the same error, and the mask keeps its
                                 // target.
                                 rect = c ? dynamic_cast<platform::ui::UiRect*>(c->Live()) : nullptr;
                                 if (!rect) throw std::runtime_error("SetTarget(target): target must be a live UI.Rect");
                             }
                             mask.SetTarget(rect);
                         })
                 .Property("onClick", [](const MaskHandle&) { return std::function<void()>{}; },
                           [](MaskHandle& h, std::function<void()> f) { h.Live().onClick = std::move(f); });
    return CheckBinding(b, HollowOutMask::kTypeName);
}

}  // namespace

bool BindUiWidgets(ModuleRuntime& runtime) {
    auto& d = runtime.Domain();
    auto sounds = d.BindType<ButtonSoundPlayerTable>("Redizad.ButtonSoundPlayer")
                      .StaticProperty("IsOpen", [] { return ButtonSoundPlayer::IsOpen; },
                                      [](bool v) { ButtonSoundPlayer::IsOpen = v; })
                      .Function("PlaySound", [](int idx) { ButtonSoundPlayer::PlaySound(idx); })
                      .Function("Open", [](bool open) { ButtonSoundPlayer::Open(open); });
    auto gold = d.BindType<GoldNumToolTable>("Redizad.GoldNumTool")
                    .Function("NumUnit", [](double num) { return GoldNumTool::NumUnit(num); });
    WrapComponentType<CustomPointerClick>(runtime);
    WrapComponentType<PointerButton>(runtime);
    WrapComponentType<CustomPointerButton>(runtime);
    WrapComponentType<HollowOutMask>(runtime);
    bool ok = CheckBinding(sounds, "Redizad.ButtonSoundPlayer") && CheckBinding(gold, "Redizad.GoldNumTool");
    ok = BindPointerClick(d) && ok;
    ok = BindPointerButtons(runtime) && ok;
    return BindHollowOutMask(d) && ok;
}

}  // namespace Redizad
