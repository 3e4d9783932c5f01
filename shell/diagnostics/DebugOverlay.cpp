#include "shell/diagnostics/DebugOverlay.h"

#include <string>
#include <utility>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Gui.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/json/Json.h"
#include "shell/boot/AppConfig.h"
#include "shell/diagnostics/AidScale.h"
#include "shell/diagnostics/DebugTool.h"

namespace Redizad {
namespace {

using platform::Json;

// A UI rectangle on the 720 x 1280 design canvas.
Json Rect(Json anchorMin, Json anchorMax, Json pivot, Json offset, Json size) {
    return {{"type", "UI.Rect"},
            {"fields",
             {{"anchorMin", std::move(anchorMin)},
              {"anchorMax", std::move(anchorMax)},
              {"pivot", std::move(pivot)},
              {"offset", std::move(offset)},
              {"size", std::move(size)}}}};
}

// Anchored to all four corners of the parent with no offset and no extra size, so it follows the
// parent's size.
Json Filling() { return Rect({0, 0}, {1, 1}, {0.5, 0.5}, {0, 0}, {0, 0}); }

Json Node(const std::string& name, Json components, Json children = Json::array()) {
    return {{"name", name}, {"active", true}, {"components", std::move(components)}, {"children", std::move(children)}};
}

Json Text(const std::string& text, int fontSize, const std::string& alignment, const std::string& color = "#E8FFE0FF") {
    return {{"type", "UI.Text"},
            {"fields", {{"text", text}, {"fontSize", fontSize}, {"color", color}, {"alignment", alignment}}}};
}

// One of four buttons side by side in the button row, `index` from the left.
Json QualityButton(const std::string& name, const std::string& label, int index) {
    // Each button takes a quarter of the row: index 2 is anchored from 0.5 to 0.75. The size of
    // -12 then narrows it, which leaves a gap between neighbours.
    const float left = 0.25f * static_cast<float>(index);
    return Node(name,
                {Rect({left, 0}, {left + 0.25f, 1}, {0.5, 0.5}, {0, 0}, {-12, 0}),
                 {{"type", "UI.Image"}, {"fields", {{"color", "#35506EFF"}}}},
                 {{"type", "UI.Button"}, {"fields", Json::object()}}},
                Json::array({Node("Text", {Filling(), Text(label, 22, "center")})}));
}

Json OverlayTree() {
    Json buttons = Node("Buttons", {Rect({0, 0}, {1, 0}, {0.5, 0}, {0, 14}, {-28, 56})},
                        Json::array({QualityButton("Quality", "Quality", 0), QualityButton("Lights", "Lights", 1),
                                     QualityButton("AntiAliasing", "AA", 2), QualityButton("Texture", "Texture", 3)}));
    // The label comes first under "FPS": DebugTool takes the first text label it finds there.
    Json label = Node("Label", {Rect({0, 0}, {1, 1}, {0.5, 0.5}, {0, 36}, {-30, -100}), Text("", 22, "upperLeft")});
    // The panel starts below the screenshot tool's controls at the top right (their box ends 96 px
    // down at 432 x 768 and 174 px at 1080 x 1920; 165 reference units are 99 and 248 px).
    Json fps = Node("FPS",
                    {Rect({0, 1}, {1, 1}, {0.5, 1}, {0, -165}, {-40, 420}),
                     {{"type", "UI.Image"}, {"fields", {{"color", "#000000C0"}}}}},
                    Json::array({std::move(label), std::move(buttons)}));
    return Node("DebugTool",
                {Filling(),
                 {{"type", "UI.Canvas"}, {"fields", {{"sortingOrder", 30}, {"referenceSize", {720, 1280}}}}},
                 {{"type", "Redizad.DebugTool"},
                  {"fields",
                   {{"changeButtons", {"FPS/Buttons/Quality", "FPS/Buttons/Lights", "FPS/Buttons/AntiAliasing",
                                       "FPS/Buttons/Texture"}}}}},
                 {{"type", "Redizad.DebugToolSwitch"}, {"fields", Json::object()}}},
                Json::array({std::move(fps)}));
}

// The on-screen log: a canvas of its own above the overlay that pointer raycasts do not see (the text
// never takes a click from the game below it), the printer, and its label "Text" over the upper part
// of the screen, below the fading log's first lines.
Json ScreenLogTree() {
    return Node("ScreenLogPrinter",
                {Filling(),
                 {{"type", "UI.Canvas"},
                  {"fields", {{"sortingOrder", 31}, {"referenceSize", {720, 1280}}, {"raycastEnabled", false}}}},
                 {{"type", "Redizad.ScreenLogPrinter"}, {"fields", {{"textLog", "Text"}}}}},
                Json::array({Node("Text", {Rect({0, 1}, {1, 1}, {0.5, 1}, {0, -160}, {-40, 700}),
                                           Text("", 20, "upperLeft", "#FF9090FF")})}));
}

// The first component type in `node` or below it that the registry does not know ("" when none).
std::string UnknownType(const Json& node) {
    // Depth first: a node's own components are checked before its children, and the search stops
    // at the first unknown name. Each node needs both "components" and "children", which Node
    // always writes.
    for (const Json& component : node["components"]) {
        const std::string type = component["type"].get<std::string>();
        if (!platform::ComponentRegistry::Find(type)) return type;
    }
    for (const Json& child : node["children"]) {
        if (std::string type = UnknownType(child); !type.empty()) return type;
    }
    return {};
}

}  // namespace

platform::Rect DebugToolSwitch::Area(float screenWidth, float screenHeight) {
    // Beside the log viewer's switch, at the bottom left.
    const float u = AidScale(screenWidth, screenHeight);
    return {(2 * kAidMargin + kAidSwitchWidth) * u, screenHeight - (kAidMargin + kAidButtonHeight) * u, kAidSwitchWidth * u,
            kAidButtonHeight * u};
}

void DebugToolSwitch::OnGui() {
    if (!AppConfig::inst || !AppConfig::inst->IS_TEST_APP()) return;
    DebugTool* tool = Owner().GetComponent<DebugTool>();
    platform::SceneObject* panel = tool ? tool->main.Get() : nullptr;
    if (!panel) return;
    auto& engine = platform::Engine::Get();
    const float w = static_cast<float>(engine.Screen().width), h = static_cast<float>(engine.Screen().height);
    platform::GuiStyle style = platform::GuiStyle::ButtonStyle();
    style.fontSize = kAidFontSize * AidScale(w, h);
    if (platform::gui::Button(Area(w, h), "Debug", style)) {
        panel->SetActive(!panel->ActiveSelf());
    }
}

namespace {

platform::SceneObject* Place(platform::Engine& engine, const Json& tree, const char* what) {
    if (const std::string type = UnknownType(tree); !type.empty()) {
        platform::Log::Error(std::string(what) + ": component type " + type + " is not registered; it is not placed");
        return nullptr;
    }
    return engine.Instantiate(tree);
}

}  // namespace

platform::SceneObject* PlaceDebugOverlay(platform::Engine& engine) { return Place(engine, OverlayTree(), "DebugOverlay"); }

platform::SceneObject* PlaceScreenLog(platform::Engine& engine) { return Place(engine, ScreenLogTree(), "ScreenLogPrinter"); }

}  // namespace Redizad
