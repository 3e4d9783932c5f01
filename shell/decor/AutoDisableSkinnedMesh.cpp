/*
 * Gathers the renderers and the animator under `main` once at start, then switches them together
 * on visibility changes, so parts added to the model later are left alone.
 */
#include "shell/decor/AutoDisableSkinnedMesh.h"

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"

namespace Redizad {
namespace {

void CollectSkinned(platform::SceneObject& o, std::vector<platform::Handle<platform::SkinnedMeshRenderer>>& out) {
    for (auto* r : o.GetComponents<platform::SkinnedMeshRenderer>()) out.emplace_back(r);
    for (const auto& child : o.Children()) CollectSkinned(*child, out);
}

}  // namespace

void AutoDisableSkinnedMesh::OnStart() {
    platform::SceneObject* root = main.Get(Owner());
    if (!root) {
        platform::Log::Error(Owner().Name() + ": main=null");
        return;
    }
    skinnedMeshs.clear();
    CollectSkinned(*root, skinnedMeshs);
    animator = root->GetComponentInChildren<platform::media::Animator>();
}

void AutoDisableSkinnedMesh::SetAll(bool enabled) {
    for (const auto& r : skinnedMeshs) {
        // The handle is resolved again at each switch, so one that no longer yields a renderer is
        // skipped.
        if (auto* mesh = r.Get()) mesh->SetEnabled(enabled);
    }
    if (auto* a = animator.Get()) a->SetEnabled(enabled);
}

}  // namespace Redizad
