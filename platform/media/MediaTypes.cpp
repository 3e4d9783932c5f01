/*
 * Binds the template names of the media components and their fields to C++ members. Plain values
 * bind by member pointer, sometimes with bounds, while private members, nested objects and lists
 * go through small reader functions. The list readers written here build a local list and move it
 * into the component only once each entry has passed, so a refused value leaves the old list in
 * place. RegisterMediaTypes is the single entry point and calls the helpers for the larger groups.
 */
#include "platform/media/MediaTypes.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Scene3D.h"
#include "platform/media/Animator.h"
#include "platform/media/Audio.h"
#include "platform/media/Effects.h"
#include "platform/media/ScratchCard.h"
#include "platform/media/Skeleton.h"
#include "platform/media/VideoPlayer.h"
#include "platform/ui/UiTypes.h"

namespace platform::media {
namespace {

// The card's input switch and surface picture are private members, so their readers go through the
// card's setters instead of a member pointer.
void RegisterScratchCardTypes() {
    ComponentRegistry::Register<ScratchCard>("Media.ScratchCard")
        .Field("color", &ScratchCard::color)
        .Field("raycastTarget", &ScratchCard::raycastTarget)
        .Field("brushSize", &ScratchCard::brushSize)
        .Field("inputEnabled", [](Component& c, const Json& v) {
            bool b = true;
            if (!detail::ReadField(v, b)) return false;
            static_cast<ScratchCard&>(c).SetInputEnabled(b);
            return true;
        })
        .Field("surface", [](Component& c, const Json& v) {
            std::optional<Sprite> sprite;
            if (!ui::ReadSpriteField(v, sprite)) return false;
            static_cast<ScratchCard&>(c).SetSurfaceSprite(std::move(sprite));
            return true;
        });
    // Both fields are object references, which the manager resolves against its own object each
    // time it uses them, not while the template is read.
    ComponentRegistry::Register<ScratchCardManager>("Media.ScratchCardManager")
        .Field("card", ui::PathField(&ScratchCardManager::card))
        .Field("cardImage", ui::PathField(&ScratchCardManager::cardImage));
    // No field here sets isPlaying, so a template can supply a recording and its speed, but
    // playback has to be started through Play.
    ComponentRegistry::Register<ScratchAnimator>("Media.ScratchAnimator")
        .Field("card", ui::PathField(&ScratchAnimator::card))
        .Field("speed", &ScratchAnimator::speed)
        .Field("path", [](Component& c, const Json& v) {
            // [[time, x, y], [time, x, y, 1 (a new stroke)], ...], times not decreasing.
            if (!v.is_array() || v.size() > 100000) return false;
            // Collected aside, so that one bad point refuses the whole recording without touching
            // the current path.
            std::vector<ScratchPoint> path;
            // Starting at 0 also refuses a first point with a negative time.
            float last = 0;
            for (const auto& p : v) {
                std::vector<float> f;
                // Equal times pass, decreasing ones do not: 0, 0.5, 0.5 is accepted, while 0, 0.5,
                // 0.4 is refused. The length check must come before f[0] is read, since an entry
                // may be an empty array.
                if (!detail::ReadField(p, f) || f.size() < 3 || f.size() > 4 || f[0] < last) return false;
                last = f[0];
                // The length test guards the optional fourth number. [0.5, 10, 20, 1] becomes a
                // point at 0.5 s and (10, 20) that starts a new stroke; without the 1 it continues
                // the previous one.
                path.push_back({f[0], {f[1], f[2]}, f.size() == 4 && f[3] != 0});
            }
            static_cast<ScratchAnimator&>(c).path = std::move(path);
            return true;
        });
}

// The one animation controller, under its own name and the two older ones: the sprite-sheet form
// (clips of sprites) and a 3D model's controller (a speed and the state it plays).
void RegisterAnimatorTypes() {
    // The states reader needs only the public vector, but the parameter map is private, so the
    // parameters reader is handed the whole animator.
    ComponentRegistry::Register<Animator>("Media.Animator")
        .Field("states", [](Component& c, const Json& v) { return ReadAnimatorStates(v, static_cast<Animator&>(c).states); })
        .Field("parameters", [](Component& c, const Json& v) { return ReadAnimatorParameters(v, static_cast<Animator&>(c)); })
        .Field("defaultState", &Animator::defaultState)
        .Field("speed", &Animator::speed)
        .Field("realTime", &Animator::realTime)
        .Field("target", ui::PathField(&Animator::target));
    // Has no field for the default state, so unless code sets one the first clip is where the
    // animator starts.
    ComponentRegistry::Register<Animator>("Media.SpriteSheetAnimator")
        .Field("speed", &Animator::speed)
        .Field("target", ui::PathField(&Animator::target))
        .Field("clips", [](Component& c, const Json& v) { return ReadSpriteClips(v, static_cast<Animator&>(c)); });
    // The template's "state" is stored as the default state, which the controller enters on its
    // first frame. No field under this name adds states, so they have to come from elsewhere for
    // that name to match one.
    ComponentRegistry::Register<Animator>("Scene.AnimationController")
        .Field("speed", &Animator::speed)
        .Field("state", &Animator::defaultState);
}

}  // namespace

void RegisterMediaTypes() {
    RegisterSceneTypes();  // the mesh renderer, which older templates name "Media.MeshRenderer"
    RegisterScratchCardTypes();
    RegisterAnimatorTypes();
    RegisterVideoPlayerType();
    ComponentRegistry::Register<AudioSource>("Media.AudioSource").Field("volume", &AudioSource::volume).Field("mute", &AudioSource::mute);
    ComponentRegistry::Register<Spin>("Media.Spin").Field("degreesPerSecond", &Spin::degreesPerSecond).Field("realTime", &Spin::realTime);
    // The bounds on rate and maxParticles are the same constants that Simulate and Capacity clamp
    // to. Both places matter, because code can write these public fields without passing through
    // the registry.
    ComponentRegistry::Register<ParticleSystem>("Media.ParticleSystem")
        .Field("rate", &ParticleSystem::rate, 0.0f, ParticleSystem::kMaxRate)
        .Field("lifetime", &ParticleSystem::lifetime)
        .Field("speed", &ParticleSystem::speed)
        .Field("startSize", &ParticleSystem::startSize)
        .Field("endSize", &ParticleSystem::endSize)
        .Field("startColor", &ParticleSystem::startColor)
        .Field("endColor", &ParticleSystem::endColor)
        .Field("maxParticles", &ParticleSystem::maxParticles, 0, ParticleSystem::kMaxParticles)
        .Field("playOnAwake", &ParticleSystem::playOnAwake)
        .Field("loop", &ParticleSystem::loop)
        .Field("duration", &ParticleSystem::duration)
        .Field("realTime", &ParticleSystem::realTime)
        .Field("seed", [](Component& c, const Json& v) {
            // A value that is not an integer is refused, not rounded. The seed takes effect at the
            // first Play, which OnStart calls when playOnAwake is set, so it has to be in place
            // before then.
            if (!v.is_number_integer()) return false;
            static_cast<ParticleSystem&>(c).seed = v.get<std::uint32_t>();
            return true;
        });
    // The time scale, animations and slots live in the nested state and skeleton objects, out of
    // reach of a plain member pointer on the component, hence their readers.
    ComponentRegistry::Register<SkeletonGraphic>("Media.Skeleton")
        .Field("color", &SkeletonGraphic::color)
        .Field("raycastTarget", &SkeletonGraphic::raycastTarget)
        .Field("atlas", &SkeletonGraphic::atlasName)
        .Field("sprite", &SkeletonGraphic::spriteName)
        .Field("image", &SkeletonGraphic::imageName)
        .Field("startAnimation", &SkeletonGraphic::startAnimation)
        .Field("loop", &SkeletonGraphic::loop)
        .Field("realTime", &SkeletonGraphic::realTime)
        .Field("timeScale", [](Component& c, const Json& v) { return detail::ReadField(v, static_cast<SkeletonGraphic&>(c).state.timeScale); })
        .Field("animations", [](Component& c, const Json& v) {
            if (!v.is_array()) return false;
            std::vector<SkeletonAnimation> list;
            for (const auto& a : v) {
                // The checks run left to right, so the name is looked up only once the entry is
                // known to be an object that has one.
                if (!a.is_object() || !a.contains("name") || !a["name"].is_string()) return false;
                // Stands when the entry gives no duration, so an entry with only the name "idle"
                // lasts 1 second. A duration that is present but unreadable refuses the whole
                // list.
                float duration = 1.0f;
                if (a.contains("duration") && !detail::ReadField(a["duration"], duration)) return false;
                list.push_back({a["name"].get<std::string>(), duration});
            }
            // Replaces the list instead of adding to it: an empty array removes the animations set
            // before.
            static_cast<SkeletonGraphic&>(c).state.animations = std::move(list);
            return true;
        })
        .Field("slots", [](Component& c, const Json& v) {
            if (!v.is_array()) return false;
            std::vector<SkeletonSlot> list;
            for (const auto& s : v) {
                if (!s.is_object() || !s.contains("name") || !s["name"].is_string()) return false;
                SkeletonSlot slot;
                slot.name = s["name"].get<std::string>();
                // A slot without an attachment entry is still accepted and gets an empty
                // attachment name.
                slot.setupAttachment = s.value("attachment", std::string());
                if (s.contains("color") && !detail::ReadField(s["color"], slot.setupColor)) return false;
                // The live attachment and colour start as copies of the setup values. The copies
                // must come after the colour is read, or the slot would start with the default
                // colour instead of the template's.
                slot.attachment = slot.setupAttachment;
                slot.color = slot.setupColor;
                list.push_back(slot);
            }
            // Slots keep the order of the template's array, and the whole previous list is
            // replaced.
            static_cast<SkeletonGraphic&>(c).skeleton.slots = std::move(list);
            return true;
        });
}

}  // namespace platform::media
