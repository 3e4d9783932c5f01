#pragma once
// Interactive controls: the selectable base (interactable state and visual transition), buttons,
// sliders, scrollbars and text input fields. All react to the pointer event system only.
#include <optional>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/ResourceBundle.h"
#include "platform/ui/Event.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ObjectRef.h"
#include "platform/ui/PointerEvents.h"

namespace platform::ui {

enum class Transition { None = 0, ColorTint = 1, SpriteSwap = 2 };
enum class SelectionState { Normal, Highlighted, Pressed, Disabled };

struct ColorBlock {
    Color normal{1, 1, 1, 1};
    Color highlighted{0.96f, 0.96f, 0.96f, 1};
    Color pressed{0.78f, 0.78f, 0.78f, 1};
    Color disabled{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1;
};

struct SpriteState {
    std::optional<Sprite> highlighted;
    std::optional<Sprite> pressed;
    std::optional<Sprite> disabled;
};

// Base of the controls: interactable (also off when a canvas group above says so), the pointer state
// (hovered, held) and the transition that shows it on the target graphic (by default the graphic on
// the same object). Tints apply at once.
class Selectable : public Component,
                   public PointerDownHandler,
                   public PointerUpHandler,
                   public PointerEnterHandler,
                   public PointerExitHandler {
public:
    Transition transition = Transition::ColorTint;
    ColorBlock colors;
    SpriteState spriteState;
    ObjectRef<Graphic> targetGraphic;

    bool Interactable() const { return interactable; }
    void SetInteractable(bool value);
    // Interactable and every canvas group above allows interaction.
    bool IsInteractable() const;
    SelectionState CurrentState() const;
    bool IsPointerInside() const { return pointerInside; }
    bool IsPointerDown() const { return pointerDown; }
    Graphic* TargetGraphic() const;

    void OnPointerDown(PointerData& e) override;
    void OnPointerUp(PointerData& e) override;
    void OnPointerEnter(PointerData& e) override;
    void OnPointerExit(PointerData& e) override;
    void OnEnabled() override { ApplyState(); }
    void OnDisabled() override;
    void OnFrame() override { ApplyState(); }

protected:
    void ApplyState();
    bool interactable = true;
    bool pointerInside = false;
    bool pointerDown = false;
    std::optional<Sprite> normalSprite;
    bool normalSpriteKept = false;
};

// Raises onClick for a left-button click while active and interactable.
class Button : public Selectable, public PointerClickHandler {
public:
    Event<> onClick;
    void OnPointerClick(PointerData& e) override;
};

enum class SlideDirection { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

// A value between minValue and maxValue shown by the fill rectangle's anchors (and the handle's);
// pressing and dragging set the value from the pointer.
class Slider final : public Selectable, public InitializeDragHandler, public DragHandler {
public:
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    SlideDirection direction = SlideDirection::LeftToRight;
    ObjectRef<UiRect> fillRect;
    ObjectRef<UiRect> handleRect;
    Event<float> onValueChanged;

    float Value() const { return value; }
    void SetValue(float v) { Set(v, true); }
    void SetValueWithoutNotify(float v) { Set(v, false); }
    float NormalizedValue() const;
    void SetNormalizedValue(float v) { SetValue(minValue + (maxValue - minValue) * v); }
    // Applies the value to the fill and handle rectangles (done on every change and every frame).
    void UpdateVisuals();

    void OnPointerDown(PointerData& e) override;
    void OnInitializeDrag(PointerData& e) override { e.useDragThreshold = false; }
    void OnDrag(PointerData& e) override;
    void OnStart() override { UpdateVisuals(); }
    void OnLateFrame() override { UpdateVisuals(); }

private:
    void Set(float v, bool notify);
    void SetFromPointer(Vec2 screen);
    float value = 0;
};

// A handle of relative `size` moved along its track by `value` (0..1); dragging the handle or pressing
// the track moves it.
class Scrollbar final : public Selectable, public InitializeDragHandler, public BeginDragHandler, public DragHandler {
public:
    SlideDirection direction = SlideDirection::BottomToTop;
    ObjectRef<UiRect> handleRect;
    Event<float> onValueChanged;

    float Value() const { return value; }
    void SetValue(float v) { Set(v, true); }
    void SetValueWithoutNotify(float v) { Set(v, false); }
    float Size() const { return size; }
    void SetSize(float v);
    void UpdateVisuals();

    void OnPointerDown(PointerData& e) override;
    void OnInitializeDrag(PointerData& e) override { e.useDragThreshold = false; }
    void OnBeginDrag(PointerData& e) override;
    void OnDrag(PointerData& e) override;
    void OnLateFrame() override { UpdateVisuals(); }

private:
    void Set(float v, bool notify);
    float value = 0;
    float size = 0.2f;
    Vec2 grabOffset;  // pointer minus handle centre at the start of a drag, in track space
};

enum class ContentType { Standard = 0, IntegerNumber = 1, DecimalNumber = 2, Alphanumeric = 3, Email = 4, Password = 5 };

// A single-line text input: a click focuses it; typed text (ProcessText, fed by the window) is
// filtered by the content type and the character limit and shown in `textComponent` (the
// placeholder shows while empty). Enter or DeactivateInputField ends the edit.
class InputField final : public Selectable, public PointerClickHandler, public BeginDragHandler, public DragHandler,
                         public EndDragHandler {
public:
    ObjectRef<Text> textComponent;
    ObjectRef<Graphic> placeholder;
    ContentType contentType = ContentType::Standard;
    int characterLimit = 0;  // 0: none
    bool readOnly = false;
    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;

    const std::string& GetText() const { return text; }
    void SetText(const std::string& value);
    // The same without raising onValueChanged; true when the text changed.
    bool SetTextWithoutNotify(const std::string& value);
    bool IsFocused() const { return focused; }
    void ActivateInputField();
    void DeactivateInputField();
    // Typed text for the focused field ("\b" erases one character, "\n" ends the edit).
    static void ProcessText(const std::string& typed);
    static InputField* Focused();

    void OnPointerClick(PointerData& e) override;
    // Drags select text in a real field; here they are taken (and ignored) so they do not scroll.
    void OnBeginDrag(PointerData&) override {}
    void OnDrag(PointerData&) override {}
    void OnEndDrag(PointerData&) override {}
    void OnLateFrame() override { UpdateLabel(); }
    void OnDisabled() override;

private:
    std::string Filter(const std::string& typed) const;
    void UpdateLabel();
    std::string text;
    bool focused = false;
};

}  // namespace platform::ui
