/*
 * Draws the version and frame rate of a test build and counts frames in the same GUI pass.
 * OpenFpsTool enables the component; OnStart then either builds the version text or destroys the
 * tool when the configuration is absent or not a test app.
 */
#include "shell/diagnostics/FPSTool.h"

#include <cmath>
#include <functional>

#include "platform/engine/Engine.h"
#include "shell/boot/AppConfig.h"

namespace Redizad {
namespace {

// Depth first, with the object itself before its children; returns nullptr when nothing below
// holds the tool.
FPSTool* FindIn(const platform::SceneObject& object) {
    if (auto* tool = object.GetComponent<FPSTool>()) return tool;
    for (const auto& child : object.Children()) {
        if (auto* tool = FindIn(*child)) return tool;
    }
    return nullptr;
}

}  // namespace

platform::GuiStyle FPSTool::DefaultLabelStyle() {
    platform::GuiStyle s;
    s.fontSize = 24;
    s.textColor = {0, 1, 0, 1};
    s.alignment = platform::GuiAnchor::UpperLeft;
    s.border = {8, 8, 8, 8};
    return s;
}

void FPSTool::OpenFpsTool() {
    for (platform::SceneObject* root : platform::Engine::Get().Roots()) {
        if (root->IsDestroyed()) continue;
        if (FPSTool* tool = FindIn(*root)) {
            tool->SetEnabled(true);
            return;
        }
    }
}

void FPSTool::OnStart() {
    if (!AppConfig::inst || !AppConfig::inst->IS_TEST_APP()) {
        platform::Engine::Get().Destroy(this);
        return;
    }
    versionStr = "v:" + AppConfig::inst->target_version() + " build:" + std::to_string(AppConfig::inst->target_buildCode());
}

void FPSTool::OnGui() {
    // OnStart may have asked for this component's destruction, so a pass that still reaches it
    // draws nothing.
    if (IsDestroyed()) return;
    auto& engine = platform::Engine::Get();
    ++frame;
    time += engine.DeltaTime();
    if (time >= 1.0f) {
        // Rounded to a whole number: 61 frames in 1.02 s give 59.8, shown as 60.
        FPS = std::to_string(static_cast<long long>(std::lround(frame / time)));
        frame = 0;
        time = 0;
    }
    const float w = static_cast<float>(engine.Screen().width), h = static_cast<float>(engine.Screen().height);
    platform::gui::Label({0, 0, w - 100, h}, versionStr, labelStyle);
    platform::gui::Label({0, 0, w, h}, FPS, labelStyle);
}

}  // namespace Redizad
