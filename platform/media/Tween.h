#pragma once
// Tweens: a value moved from its start to an end over a duration along an easing curve, after an
// optional delay, for a number of loops (restart or back-and-forth; -1 endless). The frame loop drives
// them (game time, or real time unaffected by the time scale); a tween starts counting in the frame
// after it was made, so tests on the virtual clock are exact. The start value is read when the delay
// has passed; From() instead jumps to the given value at once and tweens back to the current one.
//
// A tween whose target is destroyed dies quietly. Kill(false) stops where it is; Kill(true) and
// Complete() jump to the end value and raise onComplete. TweenHandle is a weak reference: its
// methods do nothing once the tween is gone.
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/media/Ease.h"

namespace platform {
class SceneObject;
namespace ui {
class Graphic;
class CanvasGroup;
class UiRect;
class ScrollView;
}  // namespace ui
}  // namespace platform

namespace platform::media {

enum class LoopType { Restart, Yoyo };
enum class UpdateOn { GameTime, RealTime };

class Tween {
public:
    virtual ~Tween() = default;
    float duration = 0;
    float delay = 0;
    Ease ease = Ease::OutQuad;
    float overshoot = kDefaultOvershoot;
    int loops = 1;  // -1: endless
    LoopType loopType = LoopType::Restart;
    UpdateOn updateOn = UpdateOn::GameTime;
    bool paused = false;
    std::function<void()> onComplete;
    std::function<void()> onStepComplete;  // after every loop
    std::function<void()> onUpdate;
    std::function<void()> onKill;

    bool IsActive() const { return !killed; }
    bool IsComplete() const { return completed; }
    // Seconds since the delay ended (0 before).
    float Elapsed() const { return elapsed > delay ? elapsed - delay : 0; }
    const Object* Target() const { return target; }

    // Advances by `seconds`; false once the tween is finished or dead.
    bool Advance(float seconds);
    void Complete();
    void Kill(bool complete);

protected:
    friend class TweenHandle;
    friend class Tweens;
    virtual bool Alive() const = 0;
    virtual void Capture() = 0;
    virtual void ApplyAt(float eased) = 0;  // 0 = start value, 1 = end value
    virtual void SwapToFrom() = 0;          // From(): start at the end value, end at the current value
    void Finish();

    const Object* target = nullptr;
    long long createdFrame = 0;
    float elapsed = 0;
    bool started = false;
    bool startGiven = false;
    bool killed = false;
    bool completed = false;
    int lastLoop = 0;
};

class TweenHandle {
public:
    TweenHandle() = default;
    explicit TweenHandle(std::weak_ptr<Tween> t) : tween(std::move(t)) {}

    TweenHandle& SetEase(Ease ease, float overshoot = kDefaultOvershoot);
    TweenHandle& SetDelay(float seconds);
    TweenHandle& SetLoops(int count, LoopType type = LoopType::Restart);
    TweenHandle& SetUpdate(UpdateOn on);
    // Unaffected by the game's time scale.
    TweenHandle& SetRealTime() { return SetUpdate(UpdateOn::RealTime); }
    // Jumps to the end value given at creation and tweens back to the current value.
    TweenHandle& From();
    TweenHandle& OnComplete(std::function<void()> fn);
    TweenHandle& OnStepComplete(std::function<void()> fn);
    TweenHandle& OnUpdate(std::function<void()> fn);
    TweenHandle& OnKill(std::function<void()> fn);
    TweenHandle& Pause(bool value = true);

    bool IsActive() const;
    bool IsComplete() const;
    void Kill(bool complete = false);
    void Complete();
    Tween* Get() const;

private:
    std::weak_ptr<Tween> tween;
};

// Typed tween over getter and setter.
template <class T>
class ValueTween final : public Tween {
public:
    ValueTween(std::function<T()> get, std::function<void(T)> set, T end, Handle<Object> owner)
        : getter(std::move(get)), setter(std::move(set)), endValue(end), owner(std::move(owner)) {}
    // Tweens "from" a given value: set at once, tween to the current value.
    void FromValue(T value) {
        endValue = getter();
        startValue = value;
        startGiven = true;
        setter(startValue);
    }

protected:
    bool Alive() const override { return !hasOwner || !owner.IsGone(); }
    void Capture() override {
        if (!startGiven) startValue = getter();
    }
    void ApplyAt(float e) override { setter(Lerp(startValue, endValue, e)); }
    void SwapToFrom() override {
        startValue = endValue;
        endValue = getter();
        startGiven = true;
        setter(startValue);
    }

private:
    friend class Tweens;
    static float Lerp(float a, float b, float t) { return a + (b - a) * t; }
    static Vec2 Lerp(Vec2 a, Vec2 b, float t) { return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t)}; }
    static Vec3 Lerp(Vec3 a, Vec3 b, float t) { return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t)}; }
    static Quat Lerp(Quat a, Quat b, float t) { return Quat::Slerp(a, b, t); }
    static Color Lerp(Color a, Color b, float t) { return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)}; }
    std::function<T()> getter;
    std::function<void(T)> setter;
    T startValue{};
    T endValue{};
    Handle<Object> owner;

public:
    bool hasOwner = false;
};

// The running tweens of the current engine, and the common tweens.
class Tweens final {
public:
    // A tween of any value; `target` (optional) ties it to an object: it dies with it and
    // Kill(target) finds it.
    template <class T>
    static TweenHandle To(std::function<T()> getter, std::function<void(T)> setter, T end, float duration,
                          const Object* target = nullptr) {
        Handle<Object> owner(const_cast<Object*>(target));
        auto t = std::make_shared<ValueTween<T>>(std::move(getter), std::move(setter), end, owner);
        t->hasOwner = target != nullptr;
        t->duration = duration;
        t->target = target;
        return Add(std::move(t));
    }

    static TweenHandle ScaleTo(SceneObject* object, Vec3 end, float duration);
    static TweenHandle ScaleTo(SceneObject* object, float uniform, float duration);
    static TweenHandle MoveTo(SceneObject* object, Vec3 localEnd, float duration);
    static TweenHandle RotateTo(SceneObject* object, float zDegrees, float duration);
    // Turns the local rotation to `localEnd` the shortest way.
    static TweenHandle LocalRotateTo(SceneObject* object, Quat localEnd, float duration);
    // Moves the object's world position.
    static TweenHandle WorldMoveTo(SceneObject* object, Vec3 worldEnd, float duration);
    // Shakes the local scale about its value at the start: `vibrato` shakes per second of `duration`,
    // each `strength` away on every axis, in alternating directions turned by up to `randomness`
    // degrees at random; with `fadeOut` the shakes shrink to nothing by the end. Ends on the start value.
    static TweenHandle ShakeScale(SceneObject* object, float duration, float strength, int vibrato, float randomness,
                                  bool fadeOut);
    static TweenHandle AnchorPosTo(ui::UiRect* rect, Vec2 end, float duration);
    static TweenHandle FadeTo(ui::Graphic* graphic, float alpha, float duration);
    static TweenHandle ColorTo(ui::Graphic* graphic, Color end, float duration);
    static TweenHandle FadeTo(ui::CanvasGroup* group, float alpha, float duration);
    static TweenHandle FloatTo(std::function<float()> getter, std::function<void(float)> setter, float end, float duration,
                               const Object* target = nullptr) {
        return To<float>(std::move(getter), std::move(setter), end, duration, target);
    }
    static TweenHandle ScrollTo(ui::ScrollView* scroll, Vec2 normalized, float duration);
    static TweenHandle VerticalScrollTo(ui::ScrollView* scroll, float normalized, float duration);

    // Kills the tweens of `target` (completing them first when asked); returns how many.
    static int Kill(const Object* target, bool complete = false);
    static int Complete(const Object* target) { return Kill(target, true); }
    static int KillAll(bool complete = false);
    static int ActiveCount();
    static int CountOf(const Object* target);

    // One step of every tween; the frame loop calls it.
    static void Update(float gameSeconds, float realSeconds);

private:
    static TweenHandle Add(std::shared_ptr<Tween> tween);
};

}  // namespace platform::media
