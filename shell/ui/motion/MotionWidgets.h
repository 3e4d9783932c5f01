#pragma once
// Small components that animate a UI element by themselves:
//   ImageSpiner     turns its object about z at `speed` degrees per second (game time)
//   Spinner         turns its object by EulersPerSecond (x, y, z degrees per second) in its local axes
//   UIFloatAnim     bobs its rectangle up and down by `height` around where it woke, on the game clock
//   CommonAnim      each time it is enabled, pops its object's scale from 0 to 1 after `delayShow`
//   ImageScroller   a slide show on its image: every `interval` seconds fades out, shows the next
//                   sprite (wrapping) and fades back in, 0.5 s each way
//   UIBounder       raises its listeners when its pointer-enter and pointer-exit operations are called;
//                   it listens to no pointer events itself
// Listeners that are not set are skipped.
#include <functional>
#include <optional>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/ResourceBundle.h"
#include "platform/media/Ease.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/UiRect.h"

namespace Redizad {

class ImageSpiner final : public platform::Component {
public:
    static constexpr const char* kTypeName = "Redizad.ImageSpiner";
    float speed = -200;
    platform::Handle<platform::ui::UiRect> rtf;
    void OnWake() override;
    void OnFrame() override;
};

class Spinner final : public platform::Component {
public:
    static constexpr const char* kTypeName = "Redizad.Spinner";
    platform::Vec3 EulersPerSecond;
    void OnFrame() override;
};

class UIFloatAnim final : public platform::Component {
public:
    static constexpr const char* kTypeName = "Redizad.UIFloatAnim";
    float height = 6;
    float period = 3;
    platform::Vec2 initialPosition;
    float offset = 0;
    platform::Handle<platform::ui::UiRect> rectTransform;
    void OnWake() override;
    void OnFrame() override;
};

class CommonAnim final : public platform::Component {
public:
    static constexpr const char* kTypeName = "Redizad.CommonAnim";
    float delayShow = 1;
    float animTime = 0.3f;
    platform::media::Ease ease = platform::media::Ease::OutBack;
    void OnEnabled() override;
};

class ImageScroller final : public platform::Component {
public:
    static constexpr const char* kTypeName = "Redizad.ImageScroller";
    static constexpr float kFadeSeconds = 0.5f;
    static constexpr std::size_t kMaxScrollerSprites = 256;
    std::vector<platform::Sprite> sprites;
    float interval = 2;
    float next = 0;
    int index = 0;
    platform::Handle<platform::ui::Image> image;
    void OnStart() override;
    void OnFrame() override;

private:
    void ShowNext();
};

class UIBounder final : public platform::Component {
public:
    static constexpr const char* kTypeName = "Redizad.UIBounder";
    std::function<void()> OnPointerEnterCall;
    std::function<void()> OnPointerExitCall;
    int state = 0;
    platform::Handle<platform::ui::UiRect> rtf;
    platform::Vec2 uiPos;
    void OnStart() override;
    void OnPointerEnter();
    void OnPointerExit();
};

// Registers the motion and effect types (these and ParticleMovement) for templates.
void RegisterMotionTypes();

}  // namespace Redizad
