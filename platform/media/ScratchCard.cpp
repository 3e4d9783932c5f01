/*
 * Keeps a grid of covered and erased cells for a scratch layer and turns strokes into changes of
 * that grid. Pointer input and recorded paths both end in the hole and line calls, which erase
 * cells, mark the layer as changed, report the erased share and then announce the stroke. The
 * visible sprite is composed lazily, when it is asked for and the mask version has moved on. The
 * mask is created from the rectangle on demand, so code that touches cells must ensure it first.
 * The manager forwards to a referenced card and tolerates its absence.
 */
#include "platform/media/ScratchCard.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"

namespace platform::media {

// ---- EraseProgress ---------------------------------------------------------------------------------

void EraseProgress::Report(float value) {
    // Scratching an already bare area leaves the share unchanged and raises no event. The value is
    // stored before the event, so listeners can read it back.
    if (value == progress) return;
    progress = value;
    onProgress.Invoke(value);
}

// ---- ScratchCard -----------------------------------------------------------------------------------

bool ScratchCard::EnsureMask() const {
    const ui::UiRect* rect = GetUiRect();
    if (!rect) return false;
    const Rect r = rect->GetRect();
    // Written as a negated comparison so that a NaN size is refused too.
    if (!(r.width > 0) || !(r.height > 0)) return false;
    if (!mask.empty() && r == maskRect) return true;
    // A new size starts a fully covered card.
    maskRect = r;
    // A width of 300.5 gives 301 columns; a width of 2000 is held to 512, so each cell then spans
    // about 3.9 units.
    columns = std::clamp(static_cast<int>(std::ceil(r.width)), 1, kMaxMaskSide);
    rows = std::clamp(static_cast<int>(std::ceil(r.height)), 1, kMaxMaskSide);
    mask.assign(static_cast<std::size_t>(columns) * rows, 1);
    erased = 0;
    return true;
}

// Must follow every edit of the cells: the new version makes the sprite recompose, and the share
// is reported from the updated count.
void ScratchCard::Changed() {
    ++maskVersion;
    SetVerticesDirty();
    progress.Report(ErasedShare());
}

void ScratchCard::Fill() {
    if (!EnsureMask()) return;
    std::fill(mask.begin(), mask.end(), 1);
    erased = 0;
    Changed();
}

void ScratchCard::Clear() {
    if (!EnsureMask()) return;
    std::fill(mask.begin(), mask.end(), 0);
    // The count has to match the number of zero cells, since the share is computed from it without
    // scanning the mask.
    erased = static_cast<int>(mask.size());
    Changed();
}

void ScratchCard::SetInputEnabled(bool value) {
    inputEnabled = value;
    // Otherwise input enabled again in mid-drag would draw a line from the old point.
    if (!value) lastInput.reset();
}

void ScratchCard::SetSurfaceSprite(std::optional<Sprite> sprite) {
    surfaceSprite = std::move(sprite);
    // The mask version is unchanged here, so an impossible version forces the next request to
    // recompose.
    composedVersion = ~0ull;
    SetVerticesDirty();
}

float ScratchCard::ErasedShare() const {
    if (!EnsureMask() || mask.empty()) return 0;
    // A 100 by 50 card has 5000 cells; with 1250 erased the share is 0.25.
    return static_cast<float>(erased) / static_cast<float>(mask.size());
}

bool ScratchCard::IsCovered(Vec2 local) const {
    if (!EnsureMask()) return false;
    const float fx = (local.x - maskRect.x) / maskRect.width * columns;
    const float fy = (local.y - maskRect.y) / maskRect.height * rows;
    // Points outside, on the far edges or with NaN coordinates count as not covered. The check
    // comes before the conversion to an index, which needs a value in range.
    if (!(fx >= 0 && fx < columns && fy >= 0 && fy < rows)) return false;
    return mask[static_cast<std::size_t>(fy) * columns + static_cast<std::size_t>(fx)] != 0;
}

// Needs an existing mask, as it divides by the mask's rectangle. Each axis has its own scale, so
// the brush stays round on the card when the grid is capped: on a 1024 by 512 card a radius of 20
// covers 10 columns and 20 rows each way.
void ScratchCard::EraseDisc(Vec2 local, float radius) {
    const float sx = columns / maskRect.width, sy = rows / maskRect.height;
    const float cx = (local.x - maskRect.x) * sx, cy = (local.y - maskRect.y) * sy;
    const float rx = radius * sx, ry = radius * sy;
    if (!std::isfinite(cx) || !std::isfinite(cy) || !(rx > 0) || !(ry > 0)) return;
    // The disc's cells, clipped to the mask before any conversion to integers.
    const float fx0 = std::max(0.0f, std::floor(cx - rx)), fx1 = std::min(columns - 1.0f, std::ceil(cx + rx));
    const float fy0 = std::max(0.0f, std::floor(cy - ry)), fy1 = std::min(rows - 1.0f, std::ceil(cy + ry));
    // A disc wholly outside the card leaves an inverted range.
    if (!(fx0 <= fx1) || !(fy0 <= fy1)) return;
    const int x0 = static_cast<int>(fx0), x1 = static_cast<int>(fx1), y0 = static_cast<int>(fy0), y1 = static_cast<int>(fy1);
    for (int y = y0; y <= y1; ++y) {
        // Cells are judged by their centres, hence the half.
        const float dy = (y + 0.5f - cy) / ry;
        for (int x = x0; x <= x1; ++x) {
            const float dx = (x + 0.5f - cx) / rx;
            if (dx * dx + dy * dy > 1) continue;
            std::uint8_t& cell = mask[static_cast<std::size_t>(y) * columns + x];
            // Overlapping discs visit the same cell repeatedly; counting only covered ones keeps
            // the total exact.
            if (cell) {
                cell = 0;
                ++erased;
            }
        }
    }
}

void ScratchCard::EraseSegment(Vec2 a, Vec2 b, float radius) {
    const float length = (b - a).Magnitude();
    if (!std::isfinite(length)) return;
    // Discs a quarter of the brush apart; a segment far longer than the card is cut to a bounded count.
    const float step = std::max(radius * 0.5f, 0.5f);
    // With a brush of 40 the step is 10, so a segment of 95 units takes 10 steps and 11 discs.
    // Equal end points give zero steps and a single disc, without dividing by zero.
    const int steps = static_cast<int>(std::min(4096.0f, std::ceil(length / step)));
    for (int i = 0; i <= steps; ++i) EraseDisc(steps == 0 ? a : a + (b - a) * (static_cast<float>(i) / steps), radius);
}

void ScratchCard::ScratchHole(Vec2 position, float pressure) {
    if (EnsureMask()) {
        EraseDisc(position, brushSize * 0.5f);
        Changed();
    }
    // Announced even when there is no mask, and after the progress event. Pressure is passed on to
    // listeners but does not change the brush.
    onHole.Invoke(position, pressure);
}

void ScratchCard::ScratchLine(Vec2 start, float pressureStart, Vec2 end, float pressureEnd) {
    if (EnsureMask()) {
        EraseSegment(start, end, brushSize * 0.5f);
        Changed();
    }
    onLine.Invoke(start, pressureStart, end, pressureEnd);
}

void ScratchCard::ScratchAtPointer(const ui::PointerData& e) {
    if (!TakesInput() || e.button != ui::PointerButton::Left) return;
    const ui::UiRect* rect = GetUiRect();
    Vec2 local;
    // A point that cannot be converted leaves the last position alone, so the next good one
    // continues the stroke from there.
    if (!rect || !ui::ScreenToLocal(*rect, e.position, local)) return;
    if (lastInput) ScratchLine(*lastInput, 1, local, 1);
    else ScratchHole(local);
    lastInput = local;
}

const Sprite* ScratchCard::MainSprite() const {
    if (!EnsureMask()) return nullptr;
    // The returned pointer refers to the cached sprite, which a later recomposition replaces.
    if (composed && composedVersion == maskVersion) return &*composed;
    // The surface picture (or white, tinted by the colour) with the erased cells transparent.
    auto texture = std::make_shared<Texture>();
    texture->name = "scratch-layer";
    texture->width = columns;
    texture->height = rows;
    texture->rgba.assign(static_cast<std::size_t>(columns) * rows * 4, 255);
    const Sprite* src = surfaceSprite && surfaceSprite->texture ? &*surfaceSprite : nullptr;
    const Texture* st = src ? src->texture.get() : nullptr;
    // Confirms four bytes for every pixel before the source is indexed; otherwise the layer stays
    // white.
    const bool usable = st && st->width > 0 && st->height > 0 && st->rgba.size() >= static_cast<std::size_t>(st->width) * st->height * 4;
    for (int y = 0; y < rows; ++y) {
        // Texture rows run from the top; mask rows from the bottom.
        const int maskRow = rows - 1 - y;
        for (int x = 0; x < columns; ++x) {
            std::uint8_t* out = &texture->rgba[(static_cast<std::size_t>(y) * columns + x) * 4];
            if (usable) {
                // Takes the nearest source pixel at the cell's centre: with 100 columns over a 200
                // pixel wide picture, column 0 reads pixel 1 and column 99 reads pixel 199. The
                // clamp covers sprite rectangles that reach past the texture.
                const int px = std::clamp(static_cast<int>(src->rect.x + (x + 0.5f) / columns * src->rect.width), 0, st->width - 1);
                const int py = std::clamp(static_cast<int>(src->rect.y + (y + 0.5f) / rows * src->rect.height), 0, st->height - 1);
                const std::uint8_t* in = &st->rgba[(static_cast<std::size_t>(py) * st->width + px) * 4];
                std::copy(in, in + 4, out);
            }
            // Comes after the copy so that erasure overrides the picture's own alpha.
            if (!mask[static_cast<std::size_t>(maskRow) * columns + x]) out[3] = 0;
        }
    }
    Sprite s;
    s.name = "scratch-layer";
    s.rect = {0, 0, static_cast<float>(columns), static_cast<float>(rows)};
    s.texture = std::move(texture);
    composed = std::move(s);
    composedVersion = maskVersion;
    return &*composed;
}

// ---- ScratchCardManager ----------------------------------------------------------------------------

EraseProgress* ScratchCardManager::Progress() const {
    ScratchCard* c = Card();
    return c ? &c->Progress() : nullptr;
}

void ScratchCardManager::FillScratchCard() {
    if (ScratchCard* c = Card()) c->Fill();
}

void ScratchCardManager::ClearScratchCard() {
    if (ScratchCard* c = Card()) c->Clear();
}

bool ScratchCardManager::InputEnabled() const {
    ScratchCard* c = Card();
    return c && c->InputEnabled();
}

void ScratchCardManager::SetInputEnabled(bool value) {
    if (ScratchCard* c = Card()) c->SetInputEnabled(value);
}

void ScratchCardManager::SetScratchSurfaceSprite(std::optional<Sprite> sprite) {
    if (ScratchCard* c = Card()) c->SetSurfaceSprite(std::move(sprite));
}

std::optional<Sprite> ScratchCardManager::ScratchSurfaceSprite() const {
    ScratchCard* c = Card();
    // An empty result can mean either no card or a card without a surface sprite.
    return c ? c->SurfaceSprite() : std::nullopt;
}

// ---- ScratchAnimator -------------------------------------------------------------------------------

void ScratchAnimator::Play() {
    // A paused path keeps its index and time and resumes there. An empty path counts as finished
    // and completes on the next frame.
    if (currentScratchIndex >= static_cast<int>(path.size())) {
        currentScratchIndex = 0;
        progress = 0;
        elapsedTime = 0;
        previousScratchPosition.reset();
    }
    isPlaying = true;
    onPlay.Invoke();
}

void ScratchAnimator::Pause() {
    isPlaying = false;
    onPause.Invoke();
}

void ScratchAnimator::Stop() {
    isPlaying = false;
    currentScratchIndex = 0;
    progress = 0;
    elapsedTime = 0;
    previousScratchPosition.reset();
    onStop.Invoke();
}

void ScratchAnimator::OnFrame() {
    if (isPlaying) Advance(Engine::Get().DeltaTime() * speed);
}

void ScratchAnimator::Advance(float seconds) {
    // Negative steps count as zero, so playback does not run backwards.
    elapsedTime += std::max(0.0f, seconds);
    ScratchCard* c = card.Get(Owner());
    const int count = static_cast<int>(path.size());
    // Catches up on all points that are due: with times 0, 0.1 and 0.2, a first step of 0.15
    // scratches two points and sets progress to about 0.67. The flag is tested again each round
    // because a listener may pause playback.
    while (isPlaying && currentScratchIndex < count && path[currentScratchIndex].time <= elapsedTime) {
        const ScratchPoint& p = path[currentScratchIndex];
        // Without a card, time and progress still advance and nothing is scratched.
        if (c) {
            if (p.newStroke || !previousScratchPosition) c->ScratchHole(p.position);
            else c->ScratchLine(*previousScratchPosition, 1, p.position, 1);
        }
        previousScratchPosition = p.position;
        ++currentScratchIndex;
        progress = static_cast<float>(currentScratchIndex) / static_cast<float>(count);
    }
    if (isPlaying && currentScratchIndex >= count) {
        // Cleared before the event, so a listener may call Play to start the path over.
        isPlaying = false;
        progress = 1;
        onCompleted.Invoke();
    }
}

}  // namespace platform::media
