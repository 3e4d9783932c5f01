#pragma once
// Frames a chosen picture inside a fixed crop region before it becomes the avatar: one finger (or the
// mouse) moves it, two fingers (or the wheel) zoom it, and it always keeps covering the region. The
// picture is shown twice, as a back image (all of it) and a front image (seen through the region),
// which move and scale together. Nothing moves or zooms before SetSprite has accepted a picture.
#include <array>
#include <functional>
#include <optional>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/engine/ResourceBundle.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ObjectRef.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/UiRect.h"

namespace Redizad {

class AvatarImageDrager final : public platform::Component,
                                public platform::ui::BeginDragHandler,
                                public platform::ui::DragHandler,
                                public platform::ui::EndDragHandler {
public:
    static constexpr const char* kTypeName = "Redizad.AvatarImageDrager";

    // Declared for the module; never raised.
    std::function<void(AvatarImageDrager*)> OnBeginDragCall, OnDragingCall, OnEndDragCall;
    platform::Handle<platform::ui::UiRect> rtf_Avatar_Main;
    platform::Vec3 newPosition;
    platform::Vec3 offsetSrcPos;
    bool isScaling = false;
    platform::ui::ObjectRef<platform::ui::UiRect> rtf_Avatar_Back;
    platform::ui::ObjectRef<platform::ui::UiRect> rtf_Avatar_Front;
    platform::ui::ObjectRef<platform::ui::UiRect> rtf_Avatar_Region;
    platform::ui::ObjectRef<platform::ui::UiRect> rtf_Dragtemp;
    std::array<platform::ui::ObjectRef<platform::ui::UiRect>, 2> rtf_ScaleTemps;
    std::array<platform::Vec2, 2> beginAnchoredPositions{};
    float maxScaleTimes = 2;
    float scaleMouseSpeed = 50000;
    float scaleTouchSpeed = 1;
    platform::Handle<platform::ui::Image> src_image_front, src_image_back;
    float over_left = 0, over_right = 0, over_top = 0, over_bottom = 0;
    platform::Vec2 max_src_sizeDelta;
    bool isBeginDrag = false;
    platform::Vec2 newDragPosition, offsetDragPosition;

    // Shows a new picture: native size, centred, grown to cover the region. A picture without pixels
    // is refused (false) and the current one stays.
    bool SetSprite(const platform::Sprite& spr);
    void ResetSprite();
    void _OnBeginDrag(platform::Vec2 screenPoint);
    void _OnDraging(platform::Vec2 screenPoint);
    void _OnEndDrag() { isBeginDrag = false; }
    // Changes the width by `fix_w` (negative shrinks) without ever uncovering the region.
    void DoScale(float fix_w);
    // The first object of `canvasObject`'s subtree under the mouse, or nullptr.
    platform::SceneObject* GetOverUI(const platform::SceneObject* canvasObject) const;

    void OnStart() override;
    void OnFrame() override;
    // Drag events are taken so that the object receives them; the gestures above do the work.
    void OnBeginDrag(platform::ui::PointerData&) override {}
    void OnDrag(platform::ui::PointerData&) override {}
    void OnEndDrag(platform::ui::PointerData&) override {}

private:
    struct Edges {
        float left, right, top, bottom;
    };
    Edges EdgesAt(platform::Vec2 position, platform::Vec2 size) const;
    bool Project(platform::Vec2 screen, platform::Vec3& world) const;
    // The anchored position (in the rectangle's parent space) of a world point.
    platform::Vec2 AnchoredAt(platform::ui::UiRect& temp, platform::Vec3 world) const;
    void MouseInput();
    void TouchInput();
    void ZoomStart(int finger, platform::Vec2 screen);
    float Aspect() const { return aspect; }

    float aspect = 1;
    bool hasSprite = false;
    int previousTouchCount = 0;
};

void RegisterCropperTypes();

}  // namespace Redizad
