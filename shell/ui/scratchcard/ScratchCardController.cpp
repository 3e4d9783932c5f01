/*
 * Connects one scratch card, its manager and its demonstration animator to listener callbacks and
 * a cursor object. OnStart subscribes to the card and the animator; from then on each hole or line
 * event travels through MoveCursorTo, which places the cursor and reports the screen position.
 * Playing adds a cursor subscription and fades the cursor sprite in, and the animator's stop event
 * takes one back and fades it out. Calls whose manager, animator or cursor reference does not
 * resolve do nothing, and the getters then return zero, false or null.
 */
#include "shell/ui/scratchcard/ScratchCardController.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Log.h"
#include "platform/media/Tween.h"
#include "platform/ui/UiTypes.h"

namespace Redizad {

using platform::Vec2;
using platform::Vec3;
using platform::media::ScratchCard;
using platform::media::Tweens;

// Far out of sight, until the first scratch point moves the cursor.
constexpr Vec3 kCursorParked{100000, 100000, 100000};

// Looks the card up through the manager on each call and gives null when either is absent. The
// cursor code uses subscribedCard instead, so that its points are read in the space of the card
// that raised them.
ScratchCard* ScratchCardController::Card() const {
    auto* mgr = scratchCardMgr.Get(Owner());
    return mgr ? mgr->Card() : nullptr;
}

// Each part is optional: without a card there are no progress or cursor events, and without an
// animator no playback notifications. The card must be stored in subscribedCard before the closing
// OnShowCursorToggle call, which returns early without it.
void ScratchCardController::OnStart() {
    if (platform::SceneObject* c = cursor.Get(Owner())) {
        if (platform::SceneObject* sprite = c->FindChild("Sprite")) cursorSpriteRenderer = sprite->GetComponent<platform::ui::Graphic>();
    }
    if (ScratchCard* card = Card()) {
        subscribedCard = card;
        progressSubscription = card->Progress().onProgress.AddListener([this](float p) { OnEraseProgress(p); });
    }
    if (auto* animator = scratchAnimator.Get(Owner())) {
        subscribedAnimator = animator;
        animatorSubscriptions.clear();
        animatorSubscriptions.push_back(animator->onPlay.AddListener([this] { OnScratchAnimatorPlay(); }));
        animatorSubscriptions.push_back(animator->onPause.AddListener([this] { OnScratchAnimatorPause(); }));
        animatorSubscriptions.push_back(animator->onCompleted.AddListener([this] { OnScratchAnimatorCompleted(); }));
        animatorSubscriptions.push_back(animator->onStop.AddListener([this] { OnScratchAnimatorStop(); }));
    }
    // The cursor follows manual scratching too.
    OnShowCursorToggle(true);
}

void ScratchCardController::OnDestroyed() {
    // The card and the animator may outlive this controller: its listeners leave with it.
    progressSubscription.Reset();
    // The listeners capture a plain pointer to this controller, so none may stay subscribed once
    // it is destroyed.
    holeSubscriptions.clear();
    lineSubscriptions.clear();
    animatorSubscriptions.clear();
}

// Prepares the cursor before the animator starts: it is activated, parked out of view and
// subscribed, and its sprite is set to transparent. Starting the animator last means its first
// scratch point already finds a listening cursor.
void ScratchCardController::OnPlay() {
    platform::SceneObject* c = cursor.Get(Owner());
    if (c) {
        c->SetActive(true);
        SetCursorWorldPosition(kCursorParked);
    }
    OnShowCursorToggle(true);
    if (platform::ui::Graphic* g = cursorSpriteRenderer.Get()) {
        // A fade-out left from an earlier stop must not run against the new fade-in, so tweens on
        // this graphic are ended first.
        Tweens::Kill(g, false);
        g->color = {1, 1, 1, 0};
        Tweens::FadeTo(g, 1, 0.15f);
    }
    if (auto* animator = scratchAnimator.Get(Owner())) animator->Play();
}

void ScratchCardController::OnPause() {
    if (auto* animator = scratchAnimator.Get(Owner())) animator->Pause();
}

void ScratchCardController::OnStop() {
    if (auto* animator = scratchAnimator.Get(Owner())) animator->Stop();
}

void ScratchCardController::FillScratchCard() {
    if (auto* mgr = scratchCardMgr.Get(Owner())) mgr->FillScratchCard();
}

void ScratchCardController::ClearScratchCard() {
    if (auto* mgr = scratchCardMgr.Get(Owner())) mgr->ClearScratchCard();
}

void ScratchCardController::OnReset() { ClearScratchCard(); }

// Reads 0 when the manager or its progress meter is absent, so a caller can't tell that case from
// an untouched card.
float ScratchCardController::ScratchCardProgress() const {
    auto* mgr = scratchCardMgr.Get(Owner());
    auto* meter = mgr ? mgr->Progress() : nullptr;
    return meter ? meter->Progress() : 0;
}

bool ScratchCardController::ScratchCardInputEnabled() const {
    auto* mgr = scratchCardMgr.Get(Owner());
    return mgr && mgr->InputEnabled();
}

void ScratchCardController::SetScratchCardInputEnabled(bool value) {
    if (auto* mgr = scratchCardMgr.Get(Owner())) mgr->SetInputEnabled(value);
}

// Accepts indexes from 0 to size - 1: with three images, 0 to 2 work, while -1 and 3 change
// nothing. An entry without a surfaceSprite still passes its empty optional to the manager.
void ScratchCardController::SetScratchImage(int _id) {
    if (_id < 0 || _id >= static_cast<int>(scratchImages.size())) return;
    auto* mgr = scratchCardMgr.Get(Owner());
    if (!mgr) return;
    mgr->SetScratchSurfaceSprite(scratchImages[_id].surfaceSprite);
    mgr->SetCardImage(scratchImages[_id].canvasRendererCard.Get(Owner()));
}

void ScratchCardController::ClearInputPositions() {
    if (ScratchCard* card = Card()) card->ClearInputPositions();
}

// The component is looked up on first use and kept in a handle, so this works before OnStart too.
platform::ui::UiRect* ScratchCardController::rectTransform() {
    if (!_rectTransform) _rectTransform = Owner().GetComponent<platform::ui::UiRect>();
    return _rectTransform.Get();
}

void ScratchCardController::OnEraseProgress(float progress) {
    if (eraseProgressAction) eraseProgressAction(progress);
}

// Works as a counter rather than a switch: true adds one hole and one line subscription, false
// removes the newest pair. Start gives 1, a play makes 2 and the stop event returns to 1, so the
// subscription made at start survives a play and stop pair.
void ScratchCardController::OnShowCursorToggle(bool isOn) {
    ScratchCard* card = subscribedCard.Get();
    if (!card) return;
    if (isOn) {
        holeSubscriptions.push_back(card->onHole.AddListener([this](Vec2 p, float pressure) { OnScratchHole(p, pressure); }));
        lineSubscriptions.push_back(card->onLine.AddListener(
            [this](Vec2 a, float pa, Vec2 b, float pb) { OnScratchLine(a, pa, b, pb); }));
    } else if (!holeSubscriptions.empty()) {
        // Both lists grow and shrink together, so checking holeSubscriptions for emptiness is
        // enough to protect both pops.
        holeSubscriptions.pop_back();
        lineSubscriptions.pop_back();
    }
}

void ScratchCardController::OnScratchHole(Vec2 position, float) { MoveCursorTo(position); }

void ScratchCardController::OnScratchLine(Vec2, float, Vec2 lineEnd, float) { MoveCursorTo(lineEnd); }

// Takes a point in the card's local space. OnScratching is raised even when no cursor object is
// set, because only SetCursorWorldPosition depends on the cursor.
void ScratchCardController::MoveCursorTo(Vec2 scratchPoint) {
    ScratchCard* card = subscribedCard.Get();
    if (!card) return;
    const Vec2 w = platform::ui::WorldMatrix(card->Owner()).Apply(scratchPoint);
    const Vec3 world{w.x, w.y, card->Owner().WorldPosition().z};
    SetCursorWorldPosition(world);
    if (OnScratching) OnScratching(platform::ui::WorldToScreen(world));
}

// A cursor with a UiRect takes the world position directly; a plain scene object needs its x and y
// converted to its parent's space first.
void ScratchCardController::SetCursorWorldPosition(Vec3 world) {
    platform::SceneObject* c = cursor.Get(Owner());
    if (!c) return;
    if (auto* rect = c->GetComponent<platform::ui::UiRect>()) {
        rect->SetWorldPosition(world);
        return;
    }
    // For example, under a parent at x = 100 with scale 2, world x = 300 becomes local x = 100.
    // Without a parent the default transform is used.
    const platform::ui::Affine toParent =
        c->Parent() ? platform::ui::WorldMatrix(*c->Parent()).Inverse() : platform::ui::Affine{};
    const Vec2 local = toParent.Apply({world.x, world.y});
    c->localPosition = {local.x, local.y, world.z};
}

// The handler name goes to the log only; listeners receive the short word, which is "Play",
// "Pause", "Completed" or "Stop", so changing a word breaks code that compares it.
void ScratchCardController::NotifyAnimator(const char* handler, const char* word) {
    platform::Log::Info(handler);
    if (scratchAnimatorAction) scratchAnimatorAction(word);
}

void ScratchCardController::OnScratchAnimatorPlay() { NotifyAnimator("OnScratchAnimatorPlay", "Play"); }

void ScratchCardController::OnScratchAnimatorPause() { NotifyAnimator("OnScratchAnimatorPause", "Pause"); }

void ScratchCardController::OnScratchAnimatorCompleted() { NotifyAnimator("OnScratchAnimatorCompleted", "Completed"); }

// Only the stop event releases the cursor subscription and hides the cursor; pause and completion
// just notify.
void ScratchCardController::OnScratchAnimatorStop() {
    OnShowCursorToggle(false);
    NotifyAnimator("OnScratchAnimatorStop", "Stop");
    HideCursor();
}

void ScratchCardController::HideCursor() {
    platform::ui::Graphic* g = cursorSpriteRenderer.Get();
    if (!g) return;
    // The callback runs after the 0.3 s fade, when the cursor object may already be gone, so it
    // holds a handle and checks it rather than keeping a raw pointer.
    platform::Handle<platform::SceneObject> c(cursor.Get(Owner()));
    Tweens::FadeTo(g, 0, 0.3f).OnComplete([c] {
        if (platform::SceneObject* o = c.Get()) o->SetActive(false);
    });
}

void RegisterScratchCardTypes() {
    using C = ScratchCardController;
    platform::ComponentRegistry::Register<C>(C::kTypeName)
        .Field("cursor", platform::ui::PathField(&C::cursor))
        .Field("scratchCardMgr", platform::ui::PathField(&C::scratchCardMgr))
        .Field("scratchAnimator", platform::ui::PathField(&C::scratchAnimator))
        .Field("scratchImages", [](platform::Component& c, const platform::Json& v) {
            // [{"surfaceSprite": {"image": n}, "canvasRendererCard": "path"}, ...]
            if (!v.is_array()) return false;
            // Entries are collected in a local list and moved into the component only after all
            // have parsed, so one malformed entry rejects the field and leaves the previous images
            // in place.
            std::vector<C::ScratchImage> list;
            for (const auto& e : v) {
                if (!e.is_object()) return false;
                C::ScratchImage image;
                // Both keys are optional, but a key that is present must be readable.
                if (e.contains("surfaceSprite") && !platform::ui::ReadSpriteField(e["surfaceSprite"], image.surfaceSprite)) return false;
                if (e.contains("canvasRendererCard")) {
                    if (!e["canvasRendererCard"].is_string()) return false;
                    image.canvasRendererCard.SetPath(e["canvasRendererCard"].get<std::string>());
                }
                list.push_back(std::move(image));
            }
            static_cast<C&>(c).scratchImages = std::move(list);
            return true;
        });
}

}  // namespace Redizad
