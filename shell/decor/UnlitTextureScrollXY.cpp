/*
 * OnStart takes the renderer's shared material and sets the first deadline; OnFrame then switches
 * between rest and scroll whenever the engine clock reaches `next`. The material is the shared
 * one, so other renderers that use it show the same scroll.
 */
#include "shell/decor/UnlitTextureScrollXY.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace Redizad {

void UnlitTextureScrollXY::OnStart() {
    renderer = Owner().GetComponent<platform::MeshRenderer>();
    if (!renderer) {
        platform::Log::Warning("UnlitTextureScrollXY: " + Owner().Name() + " has no renderer; the texture stays still");
        return;
    }
    mat = renderer->sharedMaterial;
    mat->SetFloat("ScrollSpeedX", 0);
    mat->SetFloat("ScrollSpeedY", 0);
    next = platform::Engine::Get().Time() + interval;
}

void UnlitTextureScrollXY::OnFrame() {
    // The renderer may go before its object; its material is then no longer drawn.
    if (renderer.IsGone()) {
        mat = nullptr;
        return;
    }
    const float now = platform::Engine::Get().Time();
    if (now < next) return;
    if (status == 0) {
        if (speedX > 0) mat->SetFloat("_ScrollX", speedX);
        if (speedY > 0) mat->SetFloat("_ScrollY", speedY);
        status = 1;
        // The deadline counts from the frame that acted, not from the old deadline. With the
        // defaults, scrolling that starts at 2.02 s ends on the first frame at or after 2.12 s.
        next = now + move;
    } else {
        if (speedX > 0) mat->SetFloat("_ScrollX", 0);
        if (speedY > 0) mat->SetFloat("_ScrollY", 0);
        status = 0;
        next = now + interval;
    }
}

}  // namespace Redizad
