/*
 * One endless yoyo tween pulses the scale; from 1 with `scale` 0.2 it peaks at 1.2.
 */
#include "shell/decor/CloudAnim.h"

#include "platform/engine/SceneObject.h"

namespace Redizad {

void CloudAnim::OnStart() {
    const float to = Owner().localScale.x + scale;
    pulse = platform::media::Tweens::ScaleTo(&Owner(), to, time)
                .SetEase(ease)
                .SetLoops(-1, platform::media::LoopType::Yoyo);
}

}  // namespace Redizad
