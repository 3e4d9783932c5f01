/*
 * Advances each source's timer every frame, spawns the copies that fall due, then removes the
 * expired ones.
 */
#include "shell/decor/StarRandomer.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/ui/CloneUi.h"
#include "platform/ui/UiRect.h"

namespace RandomStar {

float StarRandomer::Between(platform::Vec2 range) {
    // A range of (5, 2) draws like (2, 5); a random 0.5 gives 3.5.
    const float lo = std::min(range.x, range.y), hi = std::max(range.x, range.y);
    return lo + (hi - lo) * std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
}

void StarRandomer::OnStart() {
    random.seed(seed != 0 ? seed : std::random_device{}());
    // The first star of each source comes sooner than the ones after it.
    for (auto& s : spawnters) s.nextTime = Between(s.spaceRandom * 0.5f);
}

void StarRandomer::OnFrame() {
    auto& engine = platform::Engine::Get();
    const float now = engine.Time();
    for (auto& s : spawnters) {
        s.currTime += engine.DeltaTime();
        // At most one star per source per frame; time past the due moment is dropped, as the timer
        // restarts at zero.
        if (s.nextTime < s.currTime) {
            Spawn(s, now);
            s.nextTime = Between(s.spaceRandom);
            s.currTime = 0;
        }
    }
    for (auto& star : Stars) {
        if (star.liftTime <= now) destroyStars.push_back(star);
    }
    if (destroyStars.empty()) return;
    // Uses the same test and the same `now` as the loop above, so exactly the collected stars
    // leave the list.
    std::erase_if(Stars, [now](const Star& s) { return s.liftTime <= now; });
    for (auto& gone : destroyStars) {
        if (auto* o = gone.star.Get()) engine.Destroy(o);
    }
    destroyStars.clear();
}

void StarRandomer::Spawn(Spawnter& source, float now) {
    platform::SceneObject* templ = source.star.Get(Owner());
    // With no template the source simply waits out another span and tries again.
    if (!templ) return;
    platform::SceneObject* copy = platform::ui::CloneUiTree(*templ, &Owner());
    if (!copy) return;
    copy->SetActive(true);
    const platform::Vec2 at{Between(source.rangeX), Between(source.rangeY)};
    if (auto* rect = copy->GetComponent<platform::ui::UiRect>()) rect->SetAnchoredPosition(at);
    else copy->localPosition = {at.x, at.y, copy->localPosition.z};
    // A star made at 12 with animTime 5 goes in the first frame at or after 17.
    Stars.push_back({copy, now + source.animTime});
}

}  // namespace RandomStar
