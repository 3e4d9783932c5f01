#pragma once
// Saves the skinning work of a model no camera sees: while this object's renderer is out of view of
// every camera, the skinned mesh renderers and the animation controller under `main` are switched off.
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Scene3D.h"
#include "platform/media/Animator.h"
#include "platform/ui/ObjectRef.h"

namespace Redizad {

class AutoDisableSkinnedMesh final : public platform::Component {
public:
    platform::ui::SceneObjectRef main;  // the model's root (a path in templates)
    std::vector<platform::Handle<platform::SkinnedMeshRenderer>> skinnedMeshs;
    platform::Handle<platform::media::Animator> animator;

    void OnStart() override;
    void OnBecameVisible() override { SetAll(true); }
    void OnBecameInvisible() override { SetAll(false); }

private:
    void SetAll(bool enabled);
};

}  // namespace Redizad
