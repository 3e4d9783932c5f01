/*
 * Plays clips of sprites on an image and tells the behaviours of the current clip about it. Play()
 * selects a clip and shows its frame at once, but leaves a flag so that the behaviours hear of the
 * entry on the next frame step. From then on OnFrame() moves the normalized time, Show() maps it
 * to a frame index and Notify() runs the behaviours. Clips are only ever appended and never empty,
 * which keeps the state index and the frame arithmetic valid. The registration at the end builds
 * clips from JSON.
 */
#include "platform/media/SpriteSheet.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UiTypes.h"

namespace platform::media {
namespace {

// Being a static inside a function, the map exists by the first registration, even one made during
// static initialization.
std::map<std::string, SpriteSheetAnimator::BehaviourFactory>& Behaviours() {
    static std::map<std::string, SpriteSheetAnimator::BehaviourFactory> factories;
    return factories;
}

// 24 frames at a rate of 12 last 2 seconds. A rate of zero or less gives 0, which OnFrame() takes
// as a clip whose time stands still.
float LengthOf(const SpriteClip& clip) {
    return clip.frameRate > 0 ? static_cast<float>(clip.frames.size()) / clip.frameRate : 0;
}

}  // namespace

bool SpriteSheetAnimator::AddClip(SpriteClip clip) {
    // Show() relies on a clip having at least one frame.
    if (clips.size() >= kMaxClips || clip.frames.empty() || clip.frames.size() > kMaxFrames) return false;
    clips.push_back(std::move(clip));
    return true;
}

void SpriteSheetAnimator::Play(const std::string& stateName, int layer, float time) {
    if (layer != 0) return;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        if (clips[i].name != stateName) continue;
        state = static_cast<int>(i);
        normalizedTime = std::max(0.0f, time);
        // Playing the current state again also restarts it and makes its behaviours hear of a new
        // entry.
        entering = true;
        Show();
        return;
    }
    Log::Warning("SpriteSheetAnimator: no state \"" + stateName + "\" on " + Owner().Name());
}

SpriteStateInfo SpriteSheetAnimator::CurrentState() const {
    if (state < 0) return {};
    const SpriteClip& clip = clips[static_cast<std::size_t>(state)];
    return {clip.name, normalizedTime, LengthOf(clip)};
}

void SpriteSheetAnimator::RegisterBehaviour(const std::string& typeName, BehaviourFactory factory) {
    Behaviours()[typeName] = std::move(factory);
}

std::unique_ptr<SpriteStateBehaviour> SpriteSheetAnimator::CreateBehaviour(const std::string& typeName) {
    auto it = Behaviours().find(typeName);
    return it == Behaviours().end() ? nullptr : it->second();
}

void SpriteSheetAnimator::OnStart() {
    // A state chosen by an earlier Play() is kept.
    if (state < 0 && !clips.empty()) Play(clips.front().name);
}

void SpriteSheetAnimator::OnFrame() {
    if (state < 0) return;
    const int s = state;
    if (entering) {
        // Entered on this step: the behaviours hear of it before the clip moves on.
        entering = false;
        Notify(s, true);
        // A behaviour played another state, which gets its own entry on the next step.
        if (state != s) return;
    } else {
        const float length = LengthOf(clips[static_cast<std::size_t>(s)]);
        // Normalized time counts clip lengths: a step of 0.5 s at speed 1 in a 2 s clip adds 0.25.
        if (length > 0) normalizedTime += Engine::Get().DeltaTime() * speed / length;
    }
    Show();
    // Runs after Show(), so the behaviours find CurrentFrame() up to date.
    Notify(s, false);
}

void SpriteSheetAnimator::Notify(int s, bool enter) {
    // NOTE: listeners reached from a behaviour may add clips or play another state: the list is read by
    // index, and a state left on the way hears no more.
    const SpriteStateInfo info = CurrentState();
    for (std::size_t i = 0; state == s && i < clips[static_cast<std::size_t>(s)].behaviours.size(); ++i) {
        // The behaviour sits on the heap behind a unique_ptr, so this reference holds even if an
        // added clip makes the vector of clips move its elements.
        SpriteStateBehaviour& b = *clips[static_cast<std::size_t>(s)].behaviours[i];
        if (enter) {
            b.OnStateEnter(*this, info);
        } else {
            b.OnStateUpdate(*this, info);
        }
    }
}

void SpriteSheetAnimator::Show() {
    if (state < 0) return;
    const SpriteClip& clip = clips[static_cast<std::size_t>(state)];
    const int n = static_cast<int>(clip.frames.size());
    // A speed from outside may make the time anything; the frame index stays in range regardless.
    double position = std::isfinite(normalizedTime) && normalizedTime > 0 ? normalizedTime : 0;
    // With 8 frames, time 2.25 becomes 0.25 in a looping clip and picks frame 2. In one that does
    // not loop it becomes 1, giving index 8, which the clamp below brings back to 7.
    position = clip.loop ? position - std::floor(position) : std::min(position, 1.0);
    const int wanted = std::clamp(static_cast<int>(std::floor(position * n)), 0, n - 1);
    ui::Image* image = target.Get(Owner());
    if (!image) image = Owner().GetComponentInChildren<ui::Image>();
    if (image && wanted != frame) image->SetSprite(clip.frames[static_cast<std::size_t>(wanted)]);
    frame = wanted;
}

void RegisterSpriteSheetTypes() {
    ComponentRegistry::Register<SpriteSheetAnimator>("Media.SpriteSheetAnimator")
        .Field("speed", &SpriteSheetAnimator::speed)
        .Field("target", ui::PathField(&SpriteSheetAnimator::target))
        .Field("clips", [](Component& c, const Json& v) {
            auto& animator = static_cast<SpriteSheetAnimator&>(c);
            // The size is checked before any item is read; AddClip() checks again, counting clips
            // the animator already has.
            if (!v.is_array() || v.size() > SpriteSheetAnimator::kMaxClips) return false;
            for (const Json& item : v) {
                if (!item.is_object() || !item.contains("frames") || !item["frames"].is_array()) return false;
                SpriteClip clip;
                if (item.contains("name") && !detail::ReadField(item["name"], clip.name)) return false;
                // Written as a negated comparison so that NaN is rejected along with zero and
                // negative rates.
                if (item.contains("frameRate") && (!detail::ReadField(item["frameRate"], clip.frameRate) || !(clip.frameRate > 0))) {
                    return false;
                }
                if (item.contains("loop") && !detail::ReadField(item["loop"], clip.loop)) return false;
                if (item["frames"].size() > SpriteSheetAnimator::kMaxFrames) return false;
                for (const Json& f : item["frames"]) {
                    std::optional<Sprite> sprite;
                    if (!ui::ReadSpriteField(f, sprite)) return false;
                    // A frame not found yet keeps its place, so the timing of the others stays.
                    clip.frames.push_back(sprite ? *sprite : Sprite{});
                }
                if (item.contains("behaviours")) {
                    std::vector<std::string> names;
                    if (!detail::ReadField(item["behaviours"], names) || names.size() > 16) return false;
                    for (const auto& name : names) {
                        // Each mention of a name makes a new instance, so clips do not share
                        // behaviour state. An unknown name costs only that behaviour, not the
                        // clip.
                        auto behaviour = SpriteSheetAnimator::CreateBehaviour(name);
                        if (!behaviour) {
                            Log::Warning("SpriteSheetAnimator: unknown state behaviour \"" + name + "\"");
                            continue;
                        }
                        clip.behaviours.push_back(std::move(behaviour));
                    }
                }
                if (!animator.AddClip(std::move(clip))) return false;
            }
            return true;
        });
}

}  // namespace platform::media
