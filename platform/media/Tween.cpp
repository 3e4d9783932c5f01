#include "platform/media/Tween.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "platform/engine/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ScrollView.h"

namespace platform::media {
namespace {

// Drives the tweens from the frame loop; lives on a hidden object of the current engine.
class TweenRunner final : public Component {
public:
    void OnFrame() override {
        Engine& e = Engine::Get();
        Tweens::Update(e.DeltaTime(), e.UnscaledDeltaTime());
    }
};

std::vector<std::shared_ptr<Tween>>& All() {
    static std::vector<std::shared_ptr<Tween>> all;
    return all;
}

Handle<TweenRunner>& Runner() {
    static Handle<TweenRunner> runner;
    return runner;
}

// Has to run before a new tween is added, because it empties the list whenever it makes a runner.
void EnsureRunner() {
    if (!Runner().IsGone()) return;
    All().clear();  // tweens of an engine that is gone
    SceneObject* o = Engine::Get().CreateObject("[Tweens]");
    o->MarkSurviveSceneChange();
    Runner() = o->AddComponent<TweenRunner>();
}

// The shake's path: offsets from the start value at evenly spaced points, straight lines between them.
class ShakeTween final : public Tween {
public:
    ShakeTween(SceneObject* object, std::vector<Vec3> points) : object(object), points(std::move(points)) {}

protected:
    bool Alive() const override { return !object.IsGone(); }
    void Capture() override { start = object->localScale; }
    void ApplyAt(float e) override {
        // With 4 points, progress 0.5 gives 1.5, halfway between points 1 and 2. At progress 1 the
        // index is held at the last segment with a fraction of 1, which lands on the final point.
        // This needs at least two points; ShakeScale() supplies three or more.
        const float at = std::clamp(e, 0.0f, 1.0f) * static_cast<float>(points.size() - 1);
        const std::size_t i = std::min(static_cast<std::size_t>(at), points.size() - 2);
        const float f = at - static_cast<float>(i);
        object->localScale = start + points[i] + (points[i + 1] - points[i]) * f;
    }
    // A shake has no end value to swap, so From() leaves it as it is.
    void SwapToFrom() override {}

private:
    Handle<SceneObject> object;
    std::vector<Vec3> points;
    Vec3 start;
};

}  // namespace

// ---- Tween -----------------------------------------------------------------------------------------

bool Tween::Advance(float seconds) {
    if (killed) return false;
    if (!Alive()) {
        killed = true;
        return false;
    }
    if (paused) return true;
    elapsed += seconds;
    if (elapsed < delay) return true;
    if (!started) {
        started = true;
        Capture();
    }
    const float t = elapsed - delay;
    if (duration <= 0 || (loops >= 0 && t >= duration * static_cast<float>(std::max(loops, 1)))) {
        Finish();
        return false;
    }
    // In double: an endless tween of a tiny duration (from a template, say) runs past any int of
    // loops; the count then stays at the largest int, and the position within the loop is kept (the
    // start, once the elapsed time itself has run out of floats).
    const double cycles = static_cast<double>(t) / duration;
    const double whole = std::floor(cycles);
    const int loop = whole < static_cast<double>(std::numeric_limits<int>::max()) ? static_cast<int>(whole)
                                                                                 : std::numeric_limits<int>::max();
    float p = std::isfinite(cycles) ? static_cast<float>(cycles - whole) : 0.0f;
    if (loop != lastLoop) {
        lastLoop = loop;
        if (onStepComplete) onStepComplete();
        if (killed) return false;
    }
    if (loopType == LoopType::Yoyo && loop % 2 == 1) p = 1 - p;
    ApplyAt(Evaluate(ease, p, overshoot));
    if (onUpdate) onUpdate();
    return !killed;
}

void Tween::Finish() {
    // An even number of yoyo loops ends where it began: with 2 loops the last value applied is the
    // start value.
    const bool backAtStart = loopType == LoopType::Yoyo && loops > 0 && loops % 2 == 0;
    ApplyAt(backAtStart ? 0.0f : 1.0f);
    completed = true;
    // Both flags are set before the callbacks, so a Kill() or Complete() made from one of them
    // returns at once instead of finishing twice.
    killed = true;
    if (onComplete) onComplete();
    if (onKill) onKill();
}

void Tween::Complete() {
    if (killed) return;
    if (!Alive()) {
        killed = true;
        return;
    }
    // During the delay no start value has been read yet, and applying a value needs one.
    if (!started) {
        started = true;
        Capture();
    }
    Finish();
}

void Tween::Kill(bool complete) {
    if (killed) return;
    if (complete) {
        Complete();
        // Finish() has already raised onKill on this path.
        return;
    }
    killed = true;
    if (onKill) onKill();
}

// ---- TweenHandle -----------------------------------------------------------------------------------

Tween* TweenHandle::Get() const {
    auto t = tween.lock();
    return t && t->IsActive() ? t.get() : nullptr;
}

// Both values are replaced, so leaving out the overshoot resets it to the default.
TweenHandle& TweenHandle::SetEase(Ease ease, float overshoot) {
    if (Tween* t = Get()) {
        t->ease = ease;
        t->overshoot = overshoot;
    }
    return *this;
}

TweenHandle& TweenHandle::SetDelay(float seconds) {
    if (Tween* t = Get()) t->delay = std::max(0.0f, seconds);
    return *this;
}

TweenHandle& TweenHandle::SetLoops(int count, LoopType type) {
    if (Tween* t = Get()) {
        // Any negative count means endless, and 0 becomes 1.
        t->loops = count < 0 ? -1 : std::max(count, 1);
        t->loopType = type;
    }
    return *this;
}

TweenHandle& TweenHandle::SetUpdate(UpdateOn on) {
    if (Tween* t = Get()) t->updateOn = on;
    return *this;
}

TweenHandle& TweenHandle::From() {
    // Ignored once the tween has started. A new tween waits for a later frame, so chaining this
    // right after creation is in time.
    if (Tween* t = Get(); t && !t->started) t->SwapToFrom();
    return *this;
}

TweenHandle& TweenHandle::OnComplete(std::function<void()> fn) {
    if (Tween* t = Get()) t->onComplete = std::move(fn);
    return *this;
}

TweenHandle& TweenHandle::OnStepComplete(std::function<void()> fn) {
    if (Tween* t = Get()) t->onStepComplete = std::move(fn);
    return *this;
}

TweenHandle& TweenHandle::OnUpdate(std::function<void()> fn) {
    if (Tween* t = Get()) t->onUpdate = std::move(fn);
    return *this;
}

TweenHandle& TweenHandle::OnKill(std::function<void()> fn) {
    if (Tween* t = Get()) t->onKill = std::move(fn);
    return *this;
}

TweenHandle& TweenHandle::Pause(bool value) {
    if (Tween* t = Get()) t->paused = value;
    return *this;
}

bool TweenHandle::IsActive() const { return Get() != nullptr; }

// Does not go through Get(), which would hide a completed tween because finishing also marks it
// killed.
bool TweenHandle::IsComplete() const {
    auto t = tween.lock();
    return t && t->IsComplete();
}

void TweenHandle::Kill(bool complete) {
    // The locked pointer keeps the tween alive while its callbacks run, even if they empty the
    // list.
    if (auto t = tween.lock()) t->Kill(complete);
}

void TweenHandle::Complete() {
    if (auto t = tween.lock()) t->Complete();
}

// ---- Tweens ----------------------------------------------------------------------------------------

TweenHandle Tweens::Add(std::shared_ptr<Tween> tween) {
    EnsureRunner();
    tween->createdFrame = Engine::Get().FrameCount();
    All().push_back(tween);
    return TweenHandle(tween);
}

void Tweens::Update(float gameSeconds, float realSeconds) {
    const long long frame = Engine::Get().FrameCount();
    // Callbacks may add or kill tweens and so change the list; the copy keeps the iteration valid
    // and the tweens alive.
    const auto copy = All();
    for (const auto& t : copy) {
        // A tween made in frame 10 takes its first step in frame 11.
        if (t->killed || t->createdFrame >= frame) continue;
        t->Advance(t->updateOn == UpdateOn::RealTime ? realSeconds : gameSeconds);
    }
    std::erase_if(All(), [](const std::shared_ptr<Tween>& t) { return t->killed; });
}

// Matches the exact pointer given at creation: tweens made for a UiRect or Graphic are found by
// that component, not by its scene object. A null target matches tweens made without one. Those
// killed by an earlier callback in the loop are not counted.
int Tweens::Kill(const Object* target, bool complete) {
    int n = 0;
    const auto copy = All();
    for (const auto& t : copy) {
        if (!t->killed && t->target == target) {
            t->Kill(complete);
            ++n;
        }
    }
    std::erase_if(All(), [](const std::shared_ptr<Tween>& t) { return t->killed; });
    return n;
}

int Tweens::KillAll(bool complete) {
    int n = 0;
    const auto copy = All();
    for (const auto& t : copy) {
        if (!t->killed) {
            t->Kill(complete);
            ++n;
        }
    }
    All().clear();
    return n;
}

// Paused and delayed tweens count. The Alive() test leaves out those whose target is gone but
// which no update has swept yet.
int Tweens::ActiveCount() {
    return static_cast<int>(std::count_if(All().begin(), All().end(), [](const auto& t) { return !t->killed && t->Alive(); }));
}

int Tweens::CountOf(const Object* target) {
    return static_cast<int>(std::count_if(All().begin(), All().end(),
                                          [&](const auto& t) { return !t->killed && t->target == target && t->Alive(); }));
}

// The lambdas hold a plain pointer. Passing the object as target as well is what lets Advance()
// and Complete() check that it still exists before using them.
TweenHandle Tweens::ScaleTo(SceneObject* o, Vec3 end, float duration) {
    return To<Vec3>([o] { return o->localScale; }, [o](Vec3 v) { o->localScale = v; }, end, duration, o);
}

TweenHandle Tweens::ScaleTo(SceneObject* o, float uniform, float duration) { return ScaleTo(o, Vec3{uniform, uniform, uniform}, duration); }

TweenHandle Tweens::MoveTo(SceneObject* o, Vec3 end, float duration) {
    return To<Vec3>(
        [o] {
            // Must precede the read, so that the start value is the position Sync() leaves behind.
            if (auto* r = o->GetComponent<ui::UiRect>()) r->Sync();
            return o->localPosition;
        },
        [o](Vec3 v) { o->localPosition = v; }, end, duration, o);
}

// Moves the angle as a plain number, so going from 350 to 10 passes through 180 rather than 360.
// Each step rebuilds the rotation from that angle alone; LocalRotateTo() interpolates whole
// rotations instead.
TweenHandle Tweens::RotateTo(SceneObject* o, float zDegrees, float duration) {
    return To<float>([o] { return o->localRotation.ZDegrees(); }, [o](float v) { o->localRotation = Quat::AroundZ(v); }, zDegrees,
                     duration, o);
}

TweenHandle Tweens::LocalRotateTo(SceneObject* o, Quat end, float duration) {
    return To<Quat>([o] { return o->localRotation; }, [o](Quat q) { o->localRotation = q; }, end, duration, o);
}

TweenHandle Tweens::WorldMoveTo(SceneObject* o, Vec3 end, float duration) {
    return To<Vec3>([o] { return o->WorldPosition(); }, [o](Vec3 v) { o->SetWorldPosition(v); }, end, duration, o);
}

TweenHandle Tweens::ShakeScale(SceneObject* o, float duration, float strength, int vibrato, float randomness, bool fadeOut) {
    // A vibrato of 10 over 0.5 seconds gives 5 shakes. The lower bound guarantees one shake even
    // for a very short duration.
    const int shakes = std::clamp(static_cast<int>(std::lround(static_cast<float>(vibrato) * duration)), 1, 10000);
    // Seeding with the instance id makes the shake repeatable for the same object and arguments.
    std::minstd_rand random(static_cast<std::uint32_t>(o->InstanceId()));
    std::uniform_real_distribution<float> spread(-randomness, randomness);
    std::vector<Vec3> points{Vec3{}};
    for (int i = 0; i < shakes; ++i) {
        // With strength 1, 5 shakes and fading, the sizes run 1, 0.8, 0.6, 0.4, 0.2, with the sign
        // alternating.
        const float size = strength * (fadeOut ? 1.0f - static_cast<float>(i) / static_cast<float>(shakes) : 1.0f);
        Vec3 offset = Vec3{size, size, size} * (i % 2 == 0 ? 1.0f : -1.0f);
        if (randomness > 0) offset = Quat::Euler(spread(random), spread(random), spread(random)) * offset;
        points.push_back(offset);
    }
    // The closing zero offset brings the scale back to its start value.
    points.push_back(Vec3{});
    auto t = std::make_shared<ShakeTween>(o, std::move(points));
    t->duration = duration;
    // The points are evenly spaced in time; the default curve would crowd the shakes towards the
    // beginning.
    t->ease = Ease::Linear;
    t->target = o;
    return Add(std::move(t));
}

TweenHandle Tweens::AnchorPosTo(ui::UiRect* r, Vec2 end, float duration) {
    return To<Vec2>([r] { return r->AnchoredPosition(); }, [r](Vec2 v) { r->SetAnchoredPosition(v); }, end, duration, r);
}

TweenHandle Tweens::FadeTo(ui::Graphic* g, float alpha, float duration) {
    return To<float>([g] { return g->color.a; }, [g](float v) { g->color.a = v; }, alpha, duration, g);
}

// Writes alpha too, so beside a FadeTo() on the same graphic the tween added later wins in each
// update.
TweenHandle Tweens::ColorTo(ui::Graphic* g, Color end, float duration) {
    return To<Color>([g] { return g->color; }, [g](Color v) { g->color = v; }, end, duration, g);
}

TweenHandle Tweens::FadeTo(ui::CanvasGroup* group, float alpha, float duration) {
    return To<float>([group] { return group->alpha; }, [group](float v) { group->alpha = v; }, alpha, duration, group);
}

TweenHandle Tweens::ScrollTo(ui::ScrollView* s, Vec2 normalized, float duration) {
    return To<Vec2>([s] { return s->NormalizedPosition(); }, [s](Vec2 v) { s->SetNormalizedPosition(v); }, normalized, duration, s);
}

// Captures and writes the vertical value alone, whereas ScrollTo() carries both axes.
TweenHandle Tweens::VerticalScrollTo(ui::ScrollView* s, float normalized, float duration) {
    return To<float>([s] { return s->VerticalNormalizedPosition(); }, [s](float v) { s->SetVerticalNormalizedPosition(v); },
                     normalized, duration, s);
}

}  // namespace platform::media
