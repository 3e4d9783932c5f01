#pragma once
// A stand-in for a skeletal-animation runtime: a skeleton of named slots with a setup pose, named
// animations with durations, and an animation state with tracks. Animations do not deform anything;
// what matters to the shell is their timing and events: start when an entry begins, complete at the
// end of every loop (once for a non-looping entry, which then holds its last frame), end when an entry
// is replaced or cleared. Events are delivered at the end of Update(), so handlers may set or clear
// tracks freely.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/ui/Event.h"
#include "platform/ui/Graphic.h"

namespace platform::media {

struct SkeletonAnimation {
    std::string name;
    float duration = 1;
};

struct SkeletonSlot {
    std::string name;
    std::string attachment;
    Color color;
    std::string setupAttachment;
    Color setupColor;
};

class Skeleton {
public:
    std::vector<SkeletonSlot> slots;
    SkeletonSlot* FindSlot(const std::string& name);
    void SetSlotsToSetupPose();
    void SetBonesToSetupPose() {}
    void SetToSetupPose() {
        SetBonesToSetupPose();
        SetSlotsToSetupPose();
    }
};

struct TrackEntry {
    int trackIndex = 0;
    std::string animationName;
    float duration = 0;
    bool loop = false;
    float delay = 0;        // queued entries: seconds of the previous entry before this one starts
    float trackTime = 0;    // seconds played
    float animationStart = 0;  // seconds into the animation where the entry's first frame is taken
    float timeScale = 1;
    int completedLoops = 0;
    bool IsComplete() const { return duration <= 0 || trackTime >= duration; }
};

class AnimationState {
public:
    std::vector<SkeletonAnimation> animations;
    float timeScale = 1;
    // Raised with the entry concerned.
    ui::Event<const TrackEntry&> onStart;
    ui::Event<const TrackEntry&> onComplete;
    ui::Event<const TrackEntry&> onEnd;

    const SkeletonAnimation* FindAnimation(const std::string& name) const;
    // Replaces the track's entry (and its queue); nullptr (with a warning) for an unknown animation.
    // The pointer stays valid while the entry is current or queued.
    TrackEntry* SetAnimation(int track, const std::string& name, bool loop);
    // Queues after the track's last entry: it starts `delay` seconds after that entry's end when
    // delay <= 0 (delay added to the end), or after `delay` seconds of it otherwise.
    TrackEntry* AddAnimation(int track, const std::string& name, bool loop, float delay = 0);
    void ClearTrack(int track);
    void ClearTracks();
    TrackEntry* GetCurrent(int track) const;
    int TrackCount() const { return static_cast<int>(tracks.size()); }

    void Update(float seconds);

private:
    struct Track {
        std::shared_ptr<TrackEntry> current;
        std::vector<std::shared_ptr<TrackEntry>> queue;
    };
    enum class Kind { Start, Complete, End };
    void Queue(Kind kind, std::shared_ptr<TrackEntry> entry) { pending.push_back({kind, std::move(entry)}); }
    void Drain();
    std::vector<Track> tracks;
    std::vector<std::pair<Kind, std::shared_ptr<TrackEntry>>> pending;
};

// A UI graphic showing a skeleton (drawn as its rectangle with the image's sprite, like an image),
// stepped by the frame loop on game time (or real time).
class SkeletonGraphic final : public ui::Graphic {
public:
    Skeleton skeleton;
    AnimationState state;
    std::string startAnimation;
    bool loop = true;
    bool realTime = false;
    // Sprite drawn for the skeleton (names resolved like an image's).
    std::string atlasName;
    std::string spriteName;
    std::string imageName;

    const Sprite* MainSprite() const override;
    void OnStart() override;
    void OnFrame() override;

private:
    mutable std::optional<Sprite> sprite;
};

}  // namespace platform::media
