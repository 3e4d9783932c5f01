/*
 * Moves, turns, scales and fades UI elements in two ways. Some components compute a new value each
 * frame from the engine's time or frame duration; others start tweens and let these do the work.
 * Image and rectangle handles are fetched at wake or start and tested again before use, because
 * their objects can go away in between. The quaternion helpers at the top serve Spinner, and the
 * registration at the end also covers ParticleMovement.
 */
#include "shell/ui/motion/MotionWidgets.h"

#include <cmath>
#include <random>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/media/Tween.h"
#include "platform/ui/UiTypes.h"
#include "shell/ui/motion/ParticleMovement.h"

namespace Redizad {

using platform::Engine;
using platform::Quat;
using platform::Vec3;
using namespace platform::media;

namespace {

// The quaternion product a * b. The order matters: used as a rotation, b acts first and a second.
Quat Multiply(Quat a, Quat b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// The rotation by Euler angles in degrees, applied z first, then x, then y.
Quat FromEuler(Vec3 degrees) {
    // Quaternions take half the angle, so degrees are multiplied by pi / 360 rather than pi / 180:
    // 90 degrees becomes pi / 4.
    constexpr float kHalfRadians = 3.14159265358979f / 360.0f;
    const Quat x{std::sin(degrees.x * kHalfRadians), 0, 0, std::cos(degrees.x * kHalfRadians)};
    const Quat y{0, std::sin(degrees.y * kHalfRadians), 0, std::cos(degrees.y * kHalfRadians)};
    const Quat z = Quat::AroundZ(degrees.z);
    return Multiply(y, Multiply(x, z));
}

// Repeated float products let the length drift away from 1, which would distort the rotation over
// time. A zero quaternion gives the default value instead of a division by zero.
Quat Normalised(Quat q) {
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return n > 0 ? Quat{q.x / n, q.y / n, q.z / n, q.w / n} : Quat{};
}

}  // namespace

void ImageSpiner::OnWake() { rtf = Owner().GetComponent<platform::ui::UiRect>(); }

void ImageSpiner::OnFrame() {
    auto& o = Owner();
    // Only the z angle is read back and rebuilt, so a tilt about x or y is lost. The fmod keeps
    // the angle small: 350 plus a step of 20 gives 10. It keeps the sign, so -370 becomes -10.
    const float z = o.localRotation.ZDegrees() + speed * Engine::Get().DeltaTime();
    o.localRotation = Quat::AroundZ(std::fmod(z, 360.0f));
}

void Spinner::OnFrame() {
    auto& o = Owner();
    // Scaling by the frame duration keeps the turning speed independent of the frame rate: 90 per
    // second over 0.1 s is a step of 9 degrees.
    const float dt = Engine::Get().DeltaTime();
    // Local axes: the step is applied after (to the right of) the current rotation.
    o.localRotation = Normalised(Multiply(o.localRotation, FromEuler({EulersPerSecond.x * dt, EulersPerSecond.y * dt, EulersPerSecond.z * dt})));
}

void UIFloatAnim::OnWake() {
    rectTransform = Owner().GetComponent<platform::ui::UiRect>();
    if (auto* r = rectTransform.Get()) initialPosition = r->AnchoredPosition();
    // One generator, seeded once, serves all instances, so elements waking together still draw
    // different offsets.
    static std::mt19937 random{std::random_device{}()};
    // Maps a draw from 0 up to 1 onto 1 down to -1: 0.25 gives 0.5. The result is a shift in
    // seconds that keeps neighbours from moving in step.
    offset = 1.0f - 2.0f * std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
}

void UIFloatAnim::OnFrame() {
    auto* r = rectTransform.Get();
    if (!r) return;
    const float t = Engine::Get().Time();
    // The position is computed from the one saved at wake, so errors do not add up, but any move
    // made by other code is overwritten. The period factor acts as radians per second: at 2 a full
    // swing takes about 3.14 s, and the element strays at most height from its start.
    r->SetAnchoredPosition({initialPosition.x, initialPosition.y - std::sin((t + offset) * period) * height});
}

void CommonAnim::OnEnabled() {
    auto* o = &Owner();
    // A tween left from an earlier enabling would keep writing the scale, so it is stopped before
    // the scale is set.
    Tweens::Kill(o);
    if (delayShow > 0) {
        // Zero scale hides the object during the delay, until the tween grows it to 1. With no
        // positive delay it appears at full size without animation.
        o->localScale = {0, 0, 0};
        Tweens::ScaleTo(o, 1.0f, animTime).SetDelay(delayShow).SetEase(ease);
    } else {
        o->localScale = {1, 1, 1};
    }
}

void ImageScroller::OnStart() {
    if (!image) image = Owner().GetComponent<platform::ui::Image>();
    if (auto* i = image.Get(); i && !sprites.empty()) i->SetSprite(sprites[0]);
    next = Engine::Get().Time() + interval;
}

void ImageScroller::OnFrame() {
    const float now = Engine::Get().Time();
    if (now < next) return;
    // Counted from now and not from the missed due time, so a long stall causes one change instead
    // of a burst. Due at 10 with an interval of 3, a frame at 10.5 sets the next to 13.5.
    next = now + interval;
    // An empty slide list or a missing image has nothing to show.
    auto* i = image.Get();
    if (!i || sprites.empty()) return;
    // The tween may finish after this component is gone, so the callback holds a handle and checks
    // it instead of capturing this. A full change takes two fades, so the interval should be
    // longer than twice kFadeSeconds.
    platform::Handle<ImageScroller> self(this);
    Tweens::FadeTo(i, 0, kFadeSeconds).OnComplete([self] {
        if (!self.IsGone()) self->ShowNext();
    });
}

void ImageScroller::ShowNext() {
    auto* i = image.Get();
    if (!i || sprites.empty()) return;
    // Wraps to the start: with three sprites 0, 1, 2 is followed by 0. A negative index, or one
    // past the end of a shortened list, also goes to 0.
    index = index + 1 >= static_cast<int>(sprites.size()) || index < 0 ? 0 : index + 1;
    i->SetSprite(sprites[index]);
    Tweens::FadeTo(i, 1, kFadeSeconds);
}

void UIBounder::OnStart() { rtf = Owner().GetComponent<platform::ui::UiRect>(); }

void UIBounder::OnPointerEnter() {
    // Calling an empty std::function throws, so the callback may be left unset only because of
    // this test.
    if (OnPointerEnterCall) OnPointerEnterCall();
}

void UIBounder::OnPointerExit() {
    if (OnPointerExitCall) OnPointerExitCall();
}

void RegisterMotionTypes() {
    using platform::ComponentRegistry;
    using platform::ui::EnumField;
    ComponentRegistry::Register<ImageSpiner>(ImageSpiner::kTypeName).Field("speed", &ImageSpiner::speed);
    ComponentRegistry::Register<Spinner>(Spinner::kTypeName).Field("EulersPerSecond", &Spinner::EulersPerSecond);
    ComponentRegistry::Register<UIFloatAnim>(UIFloatAnim::kTypeName).Field("height", &UIFloatAnim::height).Field("period", &UIFloatAnim::period);
    ComponentRegistry::Register<CommonAnim>(CommonAnim::kTypeName)
        .Field("delayShow", &CommonAnim::delayShow)
        .Field("animTime", &CommonAnim::animTime)
        .Field("ease", EnumField(&CommonAnim::ease,
                                 {"linear", "inSine", "outSine", "inOutSine", "inQuad", "outQuad", "inOutQuad", "inCubic",
                                  "outCubic", "inOutCubic", "inQuart", "outQuart", "inOutQuart", "inQuint", "outQuint",
                                  "inOutQuint", "inExpo", "outExpo", "inOutExpo", "inCirc", "outCirc", "inOutCirc", "inBack",
                                  "outBack", "inOutBack", "inElastic", "outElastic", "inOutElastic", "inBounce", "outBounce",
                                  "inOutBounce"}));
    ComponentRegistry::Register<ImageScroller>(ImageScroller::kTypeName)
        .Field("interval", &ImageScroller::interval)
        .Field("sprites", [](platform::Component& c, const platform::Json& v) {
            if (!v.is_array() || v.size() > ImageScroller::kMaxScrollerSprites) return false;
            std::vector<platform::Sprite> list;
            for (const auto& item : v) {
                std::optional<platform::Sprite> sprite;
                // A malformed entry rejects the whole list and keeps the old sprites, unlike an
                // unknown name, which is accepted.
                if (!platform::ui::ReadSpriteField(item, sprite)) return false;
                // A name the library does not know yet shows as an empty slide.
                list.push_back(sprite.value_or(platform::Sprite{}));
            }
            static_cast<ImageScroller&>(c).sprites = std::move(list);
            return true;
        });
    ComponentRegistry::Register<UIBounder>(UIBounder::kTypeName);
    ComponentRegistry::Register<ParticleMovement>(ParticleMovement::kTypeName)
        .Field("speed", &ParticleMovement::speed)
        .Field("stayTime", &ParticleMovement::stayTime)
        .Field("intervalTime", &ParticleMovement::intervalTime)
        .Field("stopRange", &ParticleMovement::stopRange)
        .Field("particleCount", &ParticleMovement::particleCount)
        .Field("movePrticles", platform::ui::PathField(&ParticleMovement::movePrticles));
}

}  // namespace Redizad
