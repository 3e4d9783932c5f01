#pragma once
// Pointer buttons and listeners for the module's screens:
//   EffectButton, ColorTintButton       a button whose click plays a particle effect and pops its
//                                       scale (from 1.1 times its own scale back), each at most once
//                                       per nextIntervalTime of game time; the colour-tint button can
//                                       look disabled while it stays clickable
//   SpriteSwapButton                    the same feedback on a sprite-swap button, which can show its
//                                       disabled sprites while it stays clickable
//   LongClickCTButton, LongClickSSButton  repeat onLongClick while held: once at the press, again
//                                       after firstInterval, then clickPerSec times a second, checked
//                                       on the fixed step; release, leaving and disabling stop it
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
#include <optional>

#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/media/Effects.h"
#include "platform/ui/ObjectRef.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Event.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PointerEvents.h"

namespace Redizad {

class EffectButton : public platform::ui::Button {
public:
    static constexpr float scaleAnim = 1.1f;
    bool useScaleAnim = true;
    platform::ui::ObjectRef<platform::media::ParticleSystem> pressedEffect;
    std::optional<platform::Sprite> normalIcon;
    std::optional<platform::Sprite> disabledIcon;
    platform::ui::ObjectRef<platform::ui::Image> icon;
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

class SpriteSwapButton : public EffectButton {
public:
    bool playDefaultPressedEffect = true;
    // The normal sprite and the two sprite states, taken from the button on first SetInteractableColor.
    std::optional<platform::Sprite> normalColor;
    platform::ui::SpriteState normalState;
    platform::ui::SpriteState disabledState;

    // The normal sprites (true) or the disabled ones (false); clicks arrive either way.
    void SetInteractableColor(bool value);
    void OnWake() override;
    void OnPointerClick(platform::ui::PointerData& e) override;

private:
    bool kept = false;
};

// The repeat of a held button, shared by the colour-tint and the sprite-swap variant.
struct LongClickRepeat {
    platform::ui::Event<> onLongClick;
    float firstInterval = 0.5f;
    int clickPerSec = 10;
    float nextPressTime = 0;
    bool isPointerDown = false;
    float intervalTime() const { return clickPerSec > 0 ? 1.0f / static_cast<float>(clickPerSec) : 0; }
    // True when the hold starts (the first long click is raised).
    bool Down(float now);
    // True when a repeat was raised.
    bool Step(float now);
};

// A button of type Base that repeats while held; with `effectOnRepeat` the press and every repeat also
// play the press feedback (throttled by its own interval).
template <class Base, bool effectOnRepeat>
class RepeatingButton : public Base, public LongClickRepeat {
public:
    void OnWake() override {
        Base::OnWake();
        this->playDefaultPressedEffect = false;
    }
    void OnPointerDown(platform::ui::PointerData& e) override {
        Base::OnPointerDown(e);
        if (Down(Now()) && effectOnRepeat) this->PlayPressedEffect();
    }
    void OnPointerUp(platform::ui::PointerData& e) override {
        Base::OnPointerUp(e);
        isPointerDown = false;
    }
    void OnPointerExit(platform::ui::PointerData& e) override {
        Base::OnPointerExit(e);
        isPointerDown = false;
    }
    void OnDisabled() override {
        Base::OnDisabled();
        isPointerDown = false;
    }
    void OnFixedStep() override {
        if (Step(Now()) && effectOnRepeat) this->PlayPressedEffect();
    }

private:
    static float Now() { return platform::Engine::Get().Time(); }
};

class LongClickCTButton final : public RepeatingButton<ColorTintButton, false> {};
class LongClickSSButton final : public RepeatingButton<SpriteSwapButton, true> {};

class PointerButton : public platform::ui::Button {
public:
    static constexpr const char* kTypeName = "Redizad.PointerButton";
    platform::ui::Event<> onPointerDown;
    platform::ui::Event<> onPointerUp;
    void OnPointerDown(platform::ui::PointerData& e) override;
    void OnPointerUp(platform::ui::PointerData& e) override;
};

class CustomPointerButton final : public PointerButton {
public:
    static constexpr const char* kTypeName = "Redizad.CustomPointerButton";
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
    static constexpr const char* kTypeName = "Redizad.CustomPointerClick";
    using PointerDelegate = std::function<void(platform::SceneObject& go, platform::ui::PointerData& eventData)>;
    PointerDelegate onDown, onUp, onClick, onEnter, onExit, onDrag, onBeginDrag, onEndDrag;

    // The component on `go`, added first (under its type name) when it has none.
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
