#pragma once
// The immediate-mode GUI: components call Label, Box and Button from their OnGui hook; the engine keeps
// the calls of one pass as draw commands until the next pass, and the renderer draws them above the
// scene. Areas are in screen pixels measured from the top-left corner (the GUI's own convention; the
// scene's UI measures from the bottom-left). A button is clicked when the mouse button (or a touch) is
// pressed and released inside its area; the press and the release come through the input injection
// like every other pointer event.
#include <string>
#include <vector>

#include "platform/engine/Math.h"

namespace platform {

class Input;

enum class GuiAnchor { UpperLeft, UpperCenter, MiddleLeft, MiddleCenter };

struct GuiBorder {
    float left = 0, right = 0, top = 0, bottom = 0;
};

// How a GUI element draws its text. fontSize 0 means the default size (kDefaultGuiFontSize).
struct GuiStyle {
    Color textColor{1, 1, 1, 1};  // the text colour of the normal state
    Color background{0, 0, 0, 0};  // transparent: no background
    float fontSize = 0;
    bool bold = false;
    bool wordWrap = false;
    GuiAnchor alignment = GuiAnchor::UpperLeft;
    GuiBorder border;  // inner margins of the text

    static GuiStyle BoxStyle();
    static GuiStyle ButtonStyle();
};

inline constexpr float kDefaultGuiFontSize = 14;

enum class GuiCommandKind { Label, Box, Button };

struct GuiCommand {
    GuiCommandKind kind = GuiCommandKind::Label;
    Rect area;  // top-left origin
    std::string text;
    GuiStyle style;
    bool hovered = false;  // buttons: the pointer is over it
};

// The commands of the current GUI pass and the pointer state buttons answer to. Owned by the engine.
class GuiPass final {
public:
    // Starts a pass: forgets the last pass's commands and reads this frame's pointer.
    void Begin(const Input& input, int screenHeight);
    const std::vector<GuiCommand>& Commands() const { return commands; }

    void Label(Rect area, std::string text, const GuiStyle& style);
    void Box(Rect area, std::string text, const GuiStyle& style);
    // True in the pass whose frame released the pointer inside `area` after pressing it there.
    bool Button(Rect area, std::string text, const GuiStyle& style);

private:
    std::vector<GuiCommand> commands;
    Vec2 pointer;          // top-left origin
    bool pointerKnown = false;
    bool pressActive = false;
    Vec2 pressAt;
    bool released = false;  // the press ended this frame at `pointer`
};

// The calls components make from OnGui, on the current engine's pass.
namespace gui {
void Label(Rect area, std::string text, const GuiStyle& style = {});
void Box(Rect area, std::string text, const GuiStyle& style = GuiStyle::BoxStyle());
bool Button(Rect area, std::string text, const GuiStyle& style = GuiStyle::ButtonStyle());
}  // namespace gui

}  // namespace platform
