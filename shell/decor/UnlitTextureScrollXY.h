#pragma once
// Flickers a road or water texture: every `interval` seconds its renderer's material scrolls for
// `move` seconds at (`speedX`, `speedY`), then rests again. Only the positive speeds are applied; an
// axis whose speed is 0 or less is never touched.
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Scene3D.h"

namespace Redizad {

class UnlitTextureScrollXY final : public platform::Component {
public:
    float speedX = 0;
    float speedY = 0;
    float interval = 2;
    float move = 0.1f;
    std::shared_ptr<platform::Material> mat;  // the object's renderer's material, taken at start
    float next = 0;
    float _sx = 0, _sy = 0;  // kept for the scene's sake; unused
    int status = 0;          // 0 resting, 1 scrolling

    void OnStart() override;
    void OnFrame() override;

private:
    platform::Handle<platform::MeshRenderer> renderer;
};

}  // namespace Redizad
