#pragma once
// The scratch-card package: a scratch layer drawn through an erase mask, erased by touch (or by a
// recorded path), with a meter of the erased share.
//
//   ScratchCard         the scratch layer: a graphic over the card's picture. Pressing erases a hole,
//                       dragging erases a line; both are announced (positions in the card's local
//                       space, pressure 1 for pointer input). The mask has one cell per local unit, at
//                       most kMaxMaskSide per side.
//   EraseProgress       the meter, owned by the card: erased cells ÷ all cells, reported on change.
//   ScratchCardManager  one surface for a card: fill, clear, input, surface sprite, the card image.
//   ScratchAnimator     replays a recorded path on a card on game time and raises play, pause, stop
//                       and completed (once its last point has been scratched).
// Nothing here fails loudly: a card without a rectangle has no mask and erases nothing.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/ResourceBundle.h"
#include "platform/ui/Event.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ObjectRef.h"
#include "platform/ui/PointerEvents.h"

namespace platform::media {

class ScratchCard;

class EraseProgress final {
public:
    // 0 (fully covered) .. 1 (fully erased).
    float Progress() const { return progress; }
    ui::Event<float> onProgress;

private:
    friend class ScratchCard;
    void Report(float value);
    float progress = 0;
};

class ScratchCard final : public ui::Graphic,
                          public ui::PointerDownHandler,
                          public ui::PointerUpHandler,
                          public ui::InitializeDragHandler,
                          public ui::BeginDragHandler,
                          public ui::DragHandler,
                          public ui::EndDragHandler {
public:
    static constexpr int kMaxMaskSide = 512;
    // Diameter of the erasing brush in local units.
    float brushSize = 40;

    // Covers the whole card again / erases all of it.
    void Fill();
    void Clear();
    bool InputEnabled() const { return inputEnabled; }
    void SetInputEnabled(bool value);
    // The picture of the scratch layer (flat colour when unset).
    void SetSurfaceSprite(std::optional<Sprite> sprite);
    const std::optional<Sprite>& SurfaceSprite() const { return surfaceSprite; }

    // Erases at a point / along a segment (local space) and announces it, as pointer input does.
    void ScratchHole(Vec2 position, float pressure = 1);
    void ScratchLine(Vec2 start, float pressureStart, Vec2 end, float pressureEnd);
    // Forgets the last input position, so the next touch starts a new stroke.
    void ClearInputPositions() { lastInput.reset(); }

    EraseProgress& Progress() { return progress; }
    float ErasedShare() const;
    // Whether the mask cell under a local point is still covered.
    bool IsCovered(Vec2 local) const;

    ui::Event<Vec2, float> onHole;
    ui::Event<Vec2, float, Vec2, float> onLine;

    // The surface with the erased cells transparent, drawn over the rectangle.
    const Sprite* MainSprite() const override;

    void OnPointerDown(ui::PointerData& e) override { ScratchAtPointer(e); }
    void OnPointerUp(ui::PointerData&) override { lastInput.reset(); }
    void OnInitializeDrag(ui::PointerData& e) override { e.useDragThreshold = false; }
    void OnBeginDrag(ui::PointerData&) override {}
    void OnDrag(ui::PointerData& e) override { ScratchAtPointer(e); }
    void OnEndDrag(ui::PointerData&) override { lastInput.reset(); }

private:
    // A press or drag point: a hole, or a line from the previous point of the stroke.
    void ScratchAtPointer(const ui::PointerData& e);
    bool EnsureMask() const;
    void EraseDisc(Vec2 local, float radius);
    void EraseSegment(Vec2 a, Vec2 b, float radius);
    void Changed();
    bool TakesInput() const { return inputEnabled && IsActiveAndEnabled(); }

    mutable std::vector<std::uint8_t> mask;  // 1 covered, 0 erased
    mutable int columns = 0, rows = 0;
    mutable Rect maskRect;
    mutable int erased = 0;
    std::uint64_t maskVersion = 0;
    mutable std::uint64_t composedVersion = ~0ull;
    mutable std::optional<Sprite> composed;
    std::optional<Sprite> surfaceSprite;
    std::optional<Vec2> lastInput;
    bool inputEnabled = true;
    EraseProgress progress;
};

class ScratchCardManager final : public Component {
public:
    ui::ObjectRef<ScratchCard> card;
    // The UI image that shows the card under the scratch layer.
    ui::ObjectRef<ui::Image> cardImage;

    ScratchCard* Card() const { return card.Get(Owner()); }
    // nullptr without a card.
    EraseProgress* Progress() const;
    void FillScratchCard();
    void ClearScratchCard();
    bool InputEnabled() const;
    void SetInputEnabled(bool value);
    void SetScratchSurfaceSprite(std::optional<Sprite> sprite);
    std::optional<Sprite> ScratchSurfaceSprite() const;
    void SetCardImage(ui::Image* image) { cardImage.Set(image); }
    ui::Image* CardImage() const { return cardImage.Get(Owner()); }
};

struct ScratchPoint {
    float time = 0;          // seconds from the start of the recording
    Vec2 position;           // the card's local space
    bool newStroke = false;  // starts a new stroke (a hole, not a line from the previous point)
};

class ScratchAnimator final : public Component {
public:
    ui::ObjectRef<ScratchCard> card;
    std::vector<ScratchPoint> path;
    // Playback speed multiplier.
    float speed = 1;

    bool isPlaying = false;
    int currentScratchIndex = 0;
    float progress = 0;  // share of the path scratched, 0..1
    float elapsedTime = 0;
    std::optional<Vec2> previousScratchPosition;

    ui::Event<> onPlay;
    ui::Event<> onPause;
    ui::Event<> onStop;
    ui::Event<> onCompleted;

    // Starts (or resumes) playing; a finished path starts again from its first point.
    void Play();
    void Pause();
    // Stops and rewinds to the first point.
    void Stop();

    void OnFrame() override;

private:
    void Advance(float seconds);
};

}  // namespace platform::media
