/*
 * Records GUI calls as draw commands and decides button clicks from the pointer state. Begin must
 * run first in each pass, since it empties the list and works out the release that Button tests;
 * press state carries over between passes. The gui functions forward to the current engine's pass.
 */
#include "platform/engine/Gui.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Input.h"

namespace platform {

GuiStyle GuiStyle::BoxStyle() {
    GuiStyle s;
    s.background = {0, 0, 0, 0.6f};
    s.alignment = GuiAnchor::UpperCenter;
    s.border = {4, 4, 4, 4};
    return s;
}

GuiStyle GuiStyle::ButtonStyle() {
    GuiStyle s;
    s.background = {0.3f, 0.3f, 0.3f, 0.85f};
    s.alignment = GuiAnchor::MiddleCenter;
    s.border = {4, 4, 2, 2};
    return s;
}

void GuiPass::Begin(const Input& input, int screenHeight) {
    commands.clear();
    released = false;
    // Input measures y from the bottom, GUI areas from the top: on a 600 pixel high screen, y 580
    // becomes 20.
    auto topLeft = [screenHeight](Vec2 p) { return Vec2{p.x, static_cast<float>(screenHeight) - p.y}; };
    // Touches first (a phone has no mouse); the first finger acts as the pointer.
    if (!input.Touches().empty()) {
        const Touch& t = input.Touches().front();
        pointer = topLeft(t.position);
        pointerKnown = true;
        if (t.phase == TouchPhase::Began) {
            pressActive = true;
            pressAt = pointer;
        } else if (t.phase == TouchPhase::Ended) {
            // Only a release that ends a tracked press counts; a cancelled touch drops the press
            // without a click.
            released = pressActive;
            pressActive = false;
        } else if (t.phase == TouchPhase::Canceled) {
            pressActive = false;
        }
        return;
    }
    pointer = topLeft(input.MousePosition());
    pointerKnown = true;
    // The press is handled before the release, so a mouse click that starts and ends within one
    // frame still counts.
    if (input.GetMouseButtonDown(0)) {
        pressActive = true;
        pressAt = pointer;
    }
    if (input.GetMouseButtonUp(0)) {
        released = pressActive;
        pressActive = false;
    }
}

void GuiPass::Label(Rect area, std::string text, const GuiStyle& style) {
    commands.push_back({GuiCommandKind::Label, area, std::move(text), style, false});
}

void GuiPass::Box(Rect area, std::string text, const GuiStyle& style) {
    commands.push_back({GuiCommandKind::Box, area, std::move(text), style, false});
}

bool GuiPass::Button(Rect area, std::string text, const GuiStyle& style) {
    const bool over = pointerKnown && area.Contains(pointer);
    commands.push_back({GuiCommandKind::Button, area, std::move(text), style, over});
    // Both ends of the press must lie in the area, so dragging onto or off a button does not click
    // it.
    return released && over && area.Contains(pressAt);
}

namespace gui {
void Label(Rect area, std::string text, const GuiStyle& style) { Engine::Get().Gui().Label(area, std::move(text), style); }
void Box(Rect area, std::string text, const GuiStyle& style) { Engine::Get().Gui().Box(area, std::move(text), style); }
bool Button(Rect area, std::string text, const GuiStyle& style) {
    return Engine::Get().Gui().Button(area, std::move(text), style);
}
}  // namespace gui

}  // namespace platform
