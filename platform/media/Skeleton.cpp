/*
 * Steps tracks of timed animation entries and turns starts, loop ends and replacements into
 * events. Setting or clearing entries only appends to a shared pending list, and Update() delivers
 * that list through Drain() as its last step, so an event caused between updates waits for the
 * next one. The pending list shares ownership of the entries, which keeps a replaced entry alive
 * until its end event has been delivered.
 */
#include "platform/media/Skeleton.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace platform::media {

// The first match wins when names repeat. The pointer leads into the slots vector, so adding or
// removing slots can invalidate it.
SkeletonSlot* Skeleton::FindSlot(const std::string& name) {
    for (auto& s : slots) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

void Skeleton::SetSlotsToSetupPose() {
    for (auto& s : slots) {
        s.attachment = s.setupAttachment;
        s.color = s.setupColor;
    }
}

const SkeletonAnimation* AnimationState::FindAnimation(const std::string& name) const {
    for (const auto& a : animations) {
        if (a.name == name) return &a;
    }
    return nullptr;
}

TrackEntry* AnimationState::SetAnimation(int track, const std::string& name, bool loop) {
    const SkeletonAnimation* a = FindAnimation(name);
    if (!a || track < 0) {
        // A negative track also ends up here, even if the animation exists.
        Log::Warning("Skeleton: no animation \"" + name + "\"; nothing played");
        return nullptr;
    }
    // Fills gaps with empty tracks: track 2 on an empty state makes three. The reference below
    // must be taken after the resize, which may move the tracks.
    if (static_cast<int>(tracks.size()) <= track) tracks.resize(track + 1);
    Track& t = tracks[track];
    if (t.current) Queue(Kind::End, t.current);
    // Queued entries get an end event although they never started.
    for (auto& q : t.queue) Queue(Kind::End, q);
    t.queue.clear();
    auto entry = std::make_shared<TrackEntry>();
    entry->trackIndex = track;
    entry->animationName = name;
    entry->duration = a->duration;
    entry->loop = loop;
    t.current = entry;
    Queue(Kind::Start, entry);
    return entry.get();
}

TrackEntry* AnimationState::AddAnimation(int track, const std::string& name, bool loop, float delay) {
    if (track < 0 || track >= static_cast<int>(tracks.size()) || !tracks[track].current) return SetAnimation(track, name, loop);
    const SkeletonAnimation* a = FindAnimation(name);
    if (!a) {
        Log::Warning("Skeleton: no animation \"" + name + "\"; nothing queued");
        return nullptr;
    }
    Track& t = tracks[track];
    const TrackEntry& last = t.queue.empty() ? *t.current : *t.queue.back();
    auto entry = std::make_shared<TrackEntry>();
    entry->trackIndex = track;
    entry->animationName = name;
    entry->duration = a->duration;
    entry->loop = loop;
    // With a previous duration of 2, delay 0 gives 2 and -0.5 gives 1.5, while -3 would give -1
    // and is raised to 0. A previous entry already past that time gives way in the next Update().
    entry->delay = delay <= 0 ? last.duration + delay : delay;
    if (entry->delay < 0) entry->delay = 0;
    t.queue.push_back(entry);
    return entry.get();
}

void AnimationState::ClearTrack(int track) {
    if (track < 0 || track >= static_cast<int>(tracks.size())) return;
    Track& t = tracks[track];
    if (t.current) Queue(Kind::End, t.current);
    for (auto& q : t.queue) Queue(Kind::End, q);
    t.current.reset();
    t.queue.clear();
}

void AnimationState::ClearTracks() {
    // The end events must be queued before the tracks are dropped.
    for (int i = 0; i < static_cast<int>(tracks.size()); ++i) ClearTrack(i);
    tracks.clear();
}

TrackEntry* AnimationState::GetCurrent(int track) const {
    if (track < 0 || track >= static_cast<int>(tracks.size())) return nullptr;
    return tracks[track].current.get();
}

void AnimationState::Update(float seconds) {
    for (auto& t : tracks) {
        if (!t.current) continue;
        float dt = seconds * timeScale * t.current->timeScale;
        while (t.current && dt >= 0) {
            TrackEntry& e = *t.current;
            const float before = e.trackTime;
            // Time left before the next queued entry takes over.
            float until = dt;
            // Spends only the time up to the handover: at 0.75 with a delay of 1 and a step of
            // 0.5, this entry gets 0.25 and its successor the other 0.25.
            if (!t.queue.empty()) until = std::min(dt, std::max(0.0f, t.queue.front()->delay - before));
            e.trackTime += until;
            if (e.duration > 0) {
                const int loopsBefore = static_cast<int>(before / e.duration);
                const int loopsNow = static_cast<int>(e.trackTime / e.duration);
                if (e.loop) {
                    // A long step can cross several ends: from 0.75 to 2.25 with duration 1 raises
                    // two complete events.
                    for (int i = loopsBefore; i < loopsNow; ++i) {
                        ++e.completedLoops;
                        Queue(Kind::Complete, t.current);
                    }
                } else if (before < e.duration && e.trackTime >= e.duration) {
                    e.completedLoops = 1;
                    Queue(Kind::Complete, t.current);
                }
            }
            dt -= until;
            if (!t.queue.empty() && e.trackTime >= t.queue.front()->delay) {
                Queue(Kind::End, t.current);
                t.current = t.queue.front();
                t.queue.erase(t.queue.begin());
                Queue(Kind::Start, t.current);
                if (dt <= 0) break;
                continue;
            }
            break;
        }
    }
    Drain();
}

void AnimationState::Drain() {
    // Handlers may set or clear tracks, which queues more events: deliver until none are left.
    for (int guard = 0; guard < 64 && !pending.empty(); ++guard) {
        // Handlers may append to pending, so the loop walks a batch moved out of it. The limit on
        // rounds keeps handlers that trigger one another from hanging the frame; what is left
        // waits for the next Update().
        auto batch = std::move(pending);
        pending.clear();
        for (const auto& [kind, entry] : batch) {
            if (kind == Kind::Start) onStart.Invoke(*entry);
            else if (kind == Kind::Complete) onComplete.Invoke(*entry);
            else onEnd.Invoke(*entry);
        }
    }
}

// Keeps the sprite once found; until then each call looks it up again. A spriteName takes
// precedence over an imageName.
const Sprite* SkeletonGraphic::MainSprite() const {
    if (!sprite) {
        if (!spriteName.empty()) sprite = ui::SpriteLibrary::FindSprite(atlasName, spriteName);
        else if (!imageName.empty()) sprite = ui::SpriteLibrary::FindImage(imageName);
    }
    return sprite ? &*sprite : nullptr;
}

void SkeletonGraphic::OnStart() {
    skeleton.SetToSetupPose();
    if (!startAnimation.empty()) state.SetAnimation(0, startAnimation, loop);
}

void SkeletonGraphic::OnFrame() {
    Engine& e = Engine::Get();
    state.Update(realTime ? e.UnscaledDeltaTime() : e.DeltaTime());
}

}  // namespace platform::media
