#pragma once
// Pointer buttons and listeners for the module's screens:
//   EffectButton, ColorTintButton       a button whose click plays a particle effect and pops its
//                                       scale (from 1.1 times its own scale back), each at most once
//                                       per nextIntervalTime of game time; the colour-tint button can
//                                       look disabled while it stays clickable
//   CustomPointerButton, PointerButton  a button that also reports pointer down and up while
//                                       interactable (CustomPointerButton turns its transition off)
//   LongClickButton                     a plain button that carries long and short click events
//   CustomPointerClick                  forwards every pointer event to listeners (object, event)
//   PointerChecker                      reports the pointer entering and leaving
//   PointerRegionChecker                samples the mouse every frame against its own rectangle:
//                                       OnRegionCall(1) on leaving, (2) on entering; the first frame
//                                       only records where the pointer is
// Listeners that are not set are skipped.
#include <functional>

#include "platform/engine/Component.h"
#include "platform/media/Effects.h"
#include "platform/ui/ObjectRef.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Event.h"
#include "platform/ui/PointerEvents.h"

namespace Redizad {

class EffectButton : public platform::ui::Button {
public:
    static constexpr float scaleAnim = 1.1f;
    bool useScaleAnim = true;
    platform::ui::ObjectRef<platform::media::ParticleSystem> pressedEffect;
    float nextIntervalTime = 0.15f;
    float nextPlayPressedEffectTime = -1;
    float nextScaleAnimTime = -1;

protected:
    void PlayPressedEffect();
};

class ColorTintButton : public EffectButton {
public:
    bool playDefaultPressedEffect = true;
    platform::Color srcColor{1, 1, 1, 1};
    platform::Color disabledColor{0.5f, 0.5f, 0.5f, 0.5f};
    // The normal look (true) or the disabled look (false); clicks arrive either way.
    void SetInteractableColor(bool value) { colors.normal = value ? srcColor : disabledColor; }
    void OnPointerClick(platform::ui::PointerData& e) override;
};

class PointerButton : public platform::ui::Button {
public:
    platform::ui::Event<> onPointerDown;
    platform::ui::Event<> onPointerUp;
    void OnPointerDown(platform::ui::PointerData& e) override;
    void OnPointerUp(platform::ui::PointerData& e) override;
};

class CustomPointerButton final : public PointerButton {
public:
    void OnWake() override { transition = platform::ui::Transition::None; }
};

class LongClickButton final : public platform::ui::Button {
public:
    platform::ui::Event<> onLongClick;
    platform::ui::Event<> onShortClick;
    float longClickTime = 0.5f;
};

class CustomPointerClick final : public platform::Component,
                                 public platform::ui::PointerDownHandler,
                                 public platform::ui::PointerUpHandler,
                                 public platform::ui::PointerClickHandler,
                                 public platform::ui::PointerEnterHandler,
                                 public platform::ui::PointerExitHandler,
                                 public platform::ui::BeginDragHandler,
                                 public platform::ui::DragHandler,
                                 public platform::ui::EndDragHandler {
public:
    using PointerDelegate = std::function<void(platform::SceneObject& go, platform::ui::PointerData& eventData)>;
    PointerDelegate onDown, onUp, onClick, onEnter, onExit, onDrag, onBeginDrag, onEndDrag;

    // The component on `go`, added first when it has none.
    static CustomPointerClick* Get(platform::SceneObject& go);
    // Clears the down, up, click, enter and exit listeners; the drag listeners stay.
    void ClearAllLister();

    void OnPointerDown(platform::ui::PointerData& e) override { Raise(onDown, e); }
    void OnPointerUp(platform::ui::PointerData& e) override { Raise(onUp, e); }
    void OnPointerClick(platform::ui::PointerData& e) override { Raise(onClick, e); }
    void OnPointerEnter(platform::ui::PointerData& e) override { Raise(onEnter, e); }
    void OnPointerExit(platform::ui::PointerData& e) override { Raise(onExit, e); }
    void OnBeginDrag(platform::ui::PointerData& e) override { Raise(onBeginDrag, e); }
    void OnDrag(platform::ui::PointerData& e) override { Raise(onDrag, e); }
    void OnEndDrag(platform::ui::PointerData& e) override { Raise(onEndDrag, e); }

private:
    void Raise(const PointerDelegate& listener, platform::ui::PointerData& e) {
        if (listener) listener(Owner(), e);
    }
};

class PointerChecker final : public platform::Component,
                             public platform::ui::PointerEnterHandler,
                             public platform::ui::PointerExitHandler {
public:
    std::function<void()> OnPointerEnterCall;
    std::function<void()> OnPointerExitCall;
    void OnPointerEnter(platform::ui::PointerData&) override {
        if (OnPointerEnterCall) OnPointerEnterCall();
    }
    void OnPointerExit(platform::ui::PointerData&) override {
        if (OnPointerExitCall) OnPointerExitCall();
    }
};

class PointerRegionChecker final : public platform::Component {
public:
    std::function<void(int s)> OnRegionCall;
    int state = 0;  // 0 not yet sampled, 1 inside, 2 outside
    void OnFrame() override;
};

void RegisterPressButtonTypes();

}  // namespace Redizad
