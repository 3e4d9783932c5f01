#pragma once
// A cloud of the decorative map that swells and shrinks: its uniform scale goes from its own x scale
// to that plus `scale` over `time` seconds and back, endlessly.
#include "platform/engine/Component.h"
#include "platform/media/Tween.h"

namespace Redizad {

class CloudAnim final : public platform::Component {
public:
    float scale = 0.2f;
    float time = 2;
    platform::media::Ease ease = platform::media::Ease::Linear;

    void OnStart() override;
    void OnDestroyed() override { pulse.Kill(); }

private:
    platform::media::TweenHandle pulse;
};

}  // namespace Redizad
