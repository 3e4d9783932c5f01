#pragma once
// The module's surface for one scratch card: fill or clear the scratch layer, switch input, read the
// erased share, swap the card's picture and play the recorded demonstration scratch with a cursor
// that follows every scratch point. The package's notifications reach the module through the three
// listener fields; unset listeners are skipped. It applies no completion threshold of its own.
// Every subscription it makes ends with it (or with the package object, whichever goes first).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/media/ScratchCard.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ObjectRef.h"
#include "platform/ui/UiRect.h"

namespace Redizad {

class ScratchCardController final : public platform::Component {
public:
    static constexpr const char* kTypeName = "Redizad.ScratchCardController";

    struct ScratchImage {
        std::optional<platform::Sprite> surfaceSprite;
        platform::ui::ObjectRef<platform::ui::Image> canvasRendererCard;  // relative to the controller's object
    };

    platform::ui::SceneObjectRef cursor;
    // The graphic on the cursor's child "Sprite", found at start.
    platform::Handle<platform::ui::Graphic> cursorSpriteRenderer;
    platform::ui::ObjectRef<platform::media::ScratchCardManager> scratchCardMgr;
    platform::ui::ObjectRef<platform::media::ScratchAnimator> scratchAnimator;
    std::vector<ScratchImage> scratchImages;
    std::function<void(const std::string&)> scratchAnimatorAction;
    std::function<void(float)> eraseProgressAction;
    std::function<void(platform::Vec2)> OnScratching;

    void OnPlay();
    void OnPause();
    void OnStop();
    void FillScratchCard();
    void ClearScratchCard();
    float ScratchCardProgress() const;
    bool ScratchCardInputEnabled() const;
    void SetScratchCardInputEnabled(bool value);
    void SetScratchImage(int _id);
    void ClearInputPositions();
    platform::ui::UiRect* rectTransform();

    // How many cursor subscriptions of each kind are live (one after start, one more per play).
    int CursorSubscriptionCount() const { return static_cast<int>(holeSubscriptions.size()); }

    void OnStart() override;
    void OnDestroyed() override;

private:
    void OnEraseProgress(float progress);
    void OnShowCursorToggle(bool isOn);
    void OnScratchHole(platform::Vec2 position, float pressure);
    void OnScratchLine(platform::Vec2 lineStart, float pressureStart, platform::Vec2 lineEnd, float pressureEnd);
    void OnScratchAnimatorPlay();
    void OnScratchAnimatorPause();
    void OnScratchAnimatorCompleted();
    void OnScratchAnimatorStop();
    void HideCursor();
    void OnReset();
    void MoveCursorTo(platform::Vec2 scratchPoint);
    void SetCursorWorldPosition(platform::Vec3 world);
    void NotifyAnimator(const char* handler, const char* word);
    platform::media::ScratchCard* Card() const;

    platform::Handle<platform::ui::UiRect> _rectTransform;
    // The objects subscribed to, so the subscriptions can be taken back from them.
    platform::Handle<platform::media::ScratchCard> subscribedCard;
    platform::Handle<platform::media::ScratchAnimator> subscribedAnimator;
    std::vector<platform::Subscription> holeSubscriptions;
    std::vector<platform::Subscription> lineSubscriptions;
    std::vector<platform::Subscription> animatorSubscriptions;
    platform::Subscription progressSubscription;
};

void RegisterScratchCardTypes();

}  // namespace Redizad
