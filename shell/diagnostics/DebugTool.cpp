/*
 * Measures the frame rate while the overlay is visible and writes it, with a cached block of
 * identifiers and quality values, into the label. OnStart finds the panel, label and buttons,
 * builds the block if the configuration exists, and publishes the tool through `inst`. Button
 * clicks change the engine's shared quality settings through OnClickChange, while the block
 * changes only when UpdateSetting rebuilds it.
 */
#include "shell/diagnostics/DebugTool.h"

#include <array>
#include <cstdio>

#include "platform/engine/Engine.h"
#include "platform/engine/GraphicsQuality.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Controls.h"
#include "shell/boot/AppConfig.h"
#include "shell/boot/Utils.h"
#include "shell/sdk/SDKInstance.h"
#include "shell/sdk/android/AppCallJava.h"

namespace Redizad {
namespace {

// Indexed by the texture limit, so the order matters; the wrap at 3 in OnClickChange matches these
// four entries.
const std::array<const char*, 4> kTextureQualityNames = {"FullRes", "HalfRes", "QuarterRes", "EighthRes"};

std::string TextureQualityName(int limit) {
    // A limit outside the table, such as -1 or 4, is shown as its number instead of reading past
    // the array.
    return limit >= 0 && limit < static_cast<int>(kTextureQualityNames.size()) ? kTextureQualityNames[limit]
                                                                              : std::to_string(limit);
}

}  // namespace

std::string DebugTool::BuildInfoText() {
    const platform::GraphicsQuality& q = platform::Engine::Get().Quality();
    return "IdentifierKey:" + AppConfig::IdentifierKey() + "\nDeviceUID:" + Utils::GetDeviceUID() +
           "\nAFID:" + SDKInstance::GetAppsFlyerId() + "\nAFLocalOrganic:" + SDKInstance::AFOrganic.value_or("") +
           "\nIDFA:0\nGAID:" + AppCallJava::GetGAID() + "\nQualityLevel：" + q.LevelName() +
           "\nPixelLightCount：" + std::to_string(q.pixelLightCount) + "\nAntiAliasing：x" +
           std::to_string(q.antiAliasing) + "\nTextureQuality：" + TextureQualityName(q.textureLimit);
}

void DebugTool::UpdateSetting() {
    // Does nothing when no overlay has started or the last one is gone, so callers need no check
    // of their own.
    if (DebugTool* tool = inst.Get(); tool && !inst.IsGone()) tool->qualitySetting = BuildInfoText();
}

void DebugTool::OnClickChange(int tag) {
    platform::GraphicsQuality& q = platform::Engine::Get().Quality();
    switch (tag) {
        case 0: {
            const int levels = static_cast<int>(platform::GraphicsQuality::Names().size());
            // With three levels the index runs 0, 1, 2, 0; a negative index also restarts at 0.
            q.qualityLevel = q.qualityLevel + 1 >= levels || q.qualityLevel < 0 ? 0 : q.qualityLevel + 1;
            break;
        }
        case 1: q.pixelLightCount = q.pixelLightCount >= 4 ? 1 : q.pixelLightCount + 1; break;
        case 2: {
            // Doubling cannot leave 0, hence the separate step to 2. From 8 the next value would
            // be 16, which is over the limit and becomes 0.
            const int next = q.antiAliasing == 0 ? 2 : q.antiAliasing * 2;
            q.antiAliasing = next > 8 ? 0 : next;
            break;
        }
        case 3: q.textureLimit = q.textureLimit >= 3 || q.textureLimit < 0 ? 0 : q.textureLimit + 1; break;
        default: break;
    }
}

void DebugTool::OnStart() {
    if (platform::SceneObject* child = Owner().FindChild("FPS")) {
        main = child;
        text = child->GetComponentInChildren<platform::ui::Text>();
        child->SetActive(false);
    } else {
        platform::Log::Warning("DebugTool: no child \"FPS\" under " + Owner().Path() + "; the overlay stays hidden");
    }
    for (std::size_t i = 0; i < changeButtons.size(); ++i) {
        platform::SceneObject* o = Owner().FindChild(changeButtons[i]);
        auto* button = o ? o->GetComponent<platform::ui::Button>() : nullptr;
        if (!button) {
            platform::Log::Warning("DebugTool: no button at " + changeButtons[i]);
            continue;
        }
        // The listener holds a handle instead of `this`, so a click that arrives after the tool is
        // destroyed does nothing.
        platform::Handle<DebugTool> tool(this);
        // The tag is the index in `changeButtons`; a path without a button is skipped and does not
        // shift the tags of the later ones.
        const int tag = static_cast<int>(i);
        clicks.push_back(button->onClick.AddListener([tool, tag] {
            if (DebugTool* t = tool.Get()) t->OnClickChange(tag);
        }));
    }
    if (AppConfig::inst) qualitySetting = BuildInfoText();
    inst = this;
}

void DebugTool::OnFrame() {
    platform::SceneObject* child = main.Get();
    if (!child || !child->ActiveSelf()) return;
    ++frame;
    time += platform::Engine::Get().DeltaTime();
    // The rate is an average over at least one second of visible time: 61 frames in 1.02 s show as
    // 59.8. Until the first second is full, the FPS line stays empty.
    if (time >= 1.0f) {
        char fps[32];
        std::snprintf(fps, sizeof fps, "%.1f", frame / time);
        FPS = std::string("FPS：") + fps;
        frame = 0;
        time = 0;
    }
    if (platform::ui::Text* label = text.Get()) label->text = FPS + "\n" + qualitySetting;
}

void DebugTool::OnDestroyed() {
    // Only the tool that `inst` points to clears it, so destroying an older overlay does not
    // unpublish a newer one.
    if (inst.Get() == this) inst = platform::Handle<DebugTool>();
}

}  // namespace Redizad
