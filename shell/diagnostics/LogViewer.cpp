/*
 * Collects engine log lines in a ring through a log sink and, in each GUI pass, draws either a
 * small button or a panel listing those lines. The pass computes the layout from the screen size,
 * adjusts the scroll position for newly added lines, handles the buttons and wheel, then draws the
 * chosen slice of the ring with its markup turned into row colours. An invisible UI image is kept
 * in step with the panel. The sink can run on other threads, so it touches only the ring, while
 * scroll and open state belong to the GUI pass.
 */
#include "shell/diagnostics/LogViewer.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/engine/Engine.h"
#include "platform/engine/Input.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/UiRect.h"
#include "shell/diagnostics/AidScale.h"

namespace Redizad {
namespace {

constexpr float kFontSize = 20;  // the rows
// The panel's buttons, in units of the aids' 432 x 768 view (shell/diagnostics/AidScale.h).
constexpr float kButtonWidth = 60;

struct NamedColor {
    std::string_view name;
    platform::Color color;
};
constexpr std::array<NamedColor, 6> kMarkupColors = {{{"yellow", {1, 0.92f, 0.016f, 1}},
                                                      {"green", {0.3f, 0.9f, 0.3f, 1}},
                                                      {"red", {1, 0.35f, 0.35f, 1}},
                                                      {"cyan", {0.3f, 0.9f, 0.9f, 1}},
                                                      {"white", {1, 1, 1, 1}},
                                                      {"orange", {1, 0.6f, 0.2f, 1}}}};

// Info and any value without a case of its own end at the light grey below the switch.
platform::Color LevelColor(platform::LogLevel level) {
    switch (level) {
        case platform::LogLevel::Warning: return {1, 0.85f, 0.25f, 1};
        case platform::LogLevel::Error: return {1, 0.4f, 0.4f, 1};
        case platform::LogLevel::Info: break;
    }
    return {0.92f, 0.92f, 0.92f, 1};
}

platform::GuiStyle ButtonStyle(float scale) {
    platform::GuiStyle s = platform::GuiStyle::ButtonStyle();
    s.fontSize = kAidFontSize * scale;
    return s;
}

}  // namespace

// At 1080 x 1920 the scale is 2.5, so the toggle starts at y 1845, the panel spans 768 to 1835,
// and the list is 972 px high.
LogViewer::Layout LogViewer::LayoutFor(float width, float height) {
    Layout l;
    const float u = AidScale(width, height);
    const float margin = kAidMargin * u, buttonHeight = kAidButtonHeight * u, buttonWidth = kButtonWidth * u;
    l.toggle = {margin, height - margin - buttonHeight, kAidSwitchWidth * u, buttonHeight};
    // The panel leaves the strip of the bottom-left buttons free (the debug overlay's switch sits there).
    const float top = height * 0.4f, bottom = l.toggle.y - margin;
    l.panel = {0, top, width, std::max(0.0f, bottom - top)};
    float x = width - margin;
    // Placed from the right edge inward, so on screen they read Up, Down, Clear, Close.
    for (platform::Rect* button : {&l.close, &l.clear, &l.down, &l.up}) {
        x -= buttonWidth;
        *button = {x, top + margin, buttonWidth, buttonHeight};
        x -= margin;
    }
    const float rowsTop = top + 2 * margin + buttonHeight;
    l.rows = {margin, rowsTop, width - 2 * margin, std::max(0.0f, bottom - margin - rowsTop)};
    // Rows are not scaled and a partial row is dropped: 972 / 26 gives 37.
    l.rowCount = static_cast<int>(l.rows.height / kRowHeight);
    return l;
}

// Scans from one '<' to the next, copying the text between. "<color=red>Hi</color> <b>" becomes
// "Hi <b>" in red.
LogViewer::Row LogViewer::RowFor(const platform::LogLine& line) {
    Row row{std::string(), LevelColor(line.level)};
    bool coloured = false;
    std::string_view rest = line.text;
    while (!rest.empty()) {
        const std::size_t tag = rest.find('<');
        row.text += rest.substr(0, tag);
        if (tag == std::string_view::npos) break;
        rest.remove_prefix(tag);
        if (rest.starts_with("</color>")) {
            rest.remove_prefix(8);
            continue;
        }
        const std::size_t close = rest.find('>');
        if (rest.starts_with("<color=") && close != std::string_view::npos) {
            const std::string_view name = rest.substr(7, close - 7);
            for (const NamedColor& c : kMarkupColors) {
                // An unknown name leaves `coloured` false, so a later known one can still set the
                // colour; its tag is removed either way.
                if (!coloured && c.name == name) {
                    row.color = c.color;
                    coloured = true;
                }
            }
            rest.remove_prefix(close + 1);
            continue;
        }
        // Any other '<', including an unclosed colour tag, is plain text. Stepping past it keeps
        // the loop advancing.
        row.text += '<';
        rest.remove_prefix(1);
    }
    return row;
}

void LogViewer::OnWake() {
    // From here on every line of the engine log, from whichever thread writes it.
    sink = platform::Log::AddSink([this](const platform::LogLine& line) { ring.Add(line.level, line.text); });
}

// The sink's callback holds `this`, so it must end before the component does.
void LogViewer::OnDestroyed() { sink.Reset(); }

// Positive rows go toward older lines. The sum is signed so that scrolling below the newest line
// clamps to 0 instead of wrapping; with 100 lines and 37 visible the upper limit is 63.
void LogViewer::ScrollBy(long long rows, std::size_t visible) {
    const std::size_t size = ring.Size();
    const long long most = static_cast<long long>(size > visible ? size - visible : 0);
    scroll = static_cast<std::size_t>(std::clamp(static_cast<long long>(scroll) + rows, 0LL, most));
}

// The shield is built the first time it is needed, then only switched on, off or resized.
void LogViewer::CoverPanel(bool shown, const platform::Rect& panel, float screenHeight) {
    platform::SceneObject* root = shield.Get();
    if (!shown) {
        if (root) root->SetActive(false);
        return;
    }
    if (!root) {
        auto& engine = platform::Engine::Get();
        root = engine.CreateObject("InputShield", &Owner());
        root->AddComponent<platform::ui::UiRect>();
        root->AddComponent<platform::ui::Canvas>()->sortingOrder = kShieldSortingOrder;
        platform::SceneObject* cover = engine.CreateObject("Panel", root);
        auto* rect = cover->AddComponent<platform::ui::UiRect>();
        // With anchors and pivot in one corner, sizeDelta is the full size and the position is the
        // bottom-left corner.
        rect->anchorMin = rect->anchorMax = rect->pivot = {0, 0};
        cover->AddComponent<platform::ui::Image>()->color = {0, 0, 0, 0};
        shield = root;
    }
    // Canvas units are pixels here (no reference size), measured from the bottom-left corner.
    auto* rect = root->Child(0)->GetComponent<platform::ui::UiRect>();
    rect->sizeDelta = {panel.width, panel.height};
    // Converts from a top to a bottom origin: 1920 - 768 - 1067 = 85.
    rect->SetAnchoredPosition({panel.x, screenHeight - panel.y - panel.height});
    root->SetActive(true);
}

void LogViewer::OnGui() {
    auto& engine = platform::Engine::Get();
    const float w = static_cast<float>(engine.Screen().width), h = static_cast<float>(engine.Screen().height);
    const Layout l = LayoutFor(w, h);
    const platform::GuiStyle buttons = ButtonStyle(AidScale(w, h));
    const std::size_t visible = static_cast<std::size_t>(std::max(l.rowCount, 0));
    // A scrolled view stays on the lines it shows while new ones arrive below.
    const std::uint64_t added = ring.Added();
    // With scroll at 5 and three new lines it becomes 8. This also runs while the panel is closed.
    if (scroll > 0) ScrollBy(static_cast<long long>(added - seen), visible);
    // Updated even at scroll 0; otherwise the first scroll would be followed by a jump over all
    // lines added before it.
    seen = added;

    if (!open) {
        if (platform::gui::Button(l.toggle, "Log", buttons)) open = true;
        CoverPanel(open, l.panel, h);
        return;
    }
    platform::GuiStyle panel = platform::GuiStyle::BoxStyle();
    panel.background = {0, 0, 0, 0.8f};
    platform::gui::Box(l.panel, "", panel);
    platform::GuiStyle title;
    title.fontSize = kFontSize;
    title.alignment = platform::GuiAnchor::MiddleLeft;
    platform::gui::Label({l.rows.x, l.up.y, l.up.x - 2 * l.rows.x, l.up.height},
                         "Log: " + std::to_string(ring.Size()) + " lines", title);
    // A page keeps one line of the previous view: 36 of 37 rows.
    const long long page = std::max<long long>(1, static_cast<long long>(visible) - 1);
    if (platform::gui::Button(l.up, "Up", buttons)) ScrollBy(page, visible);
    if (platform::gui::Button(l.down, "Down", buttons)) ScrollBy(-page, visible);
    if (platform::gui::Button(l.clear, "Clear", buttons)) {
        ring.Clear();
        scroll = 0;
    }
    if (platform::gui::Button(l.close, "Close", buttons)) {
        open = false;
        CoverPanel(false, l.panel, h);
        return;
    }
    // Repeated each pass so that the shield follows a changed screen size.
    CoverPanel(true, l.panel, h);
    const platform::Input& input = engine.GetInput();
    const platform::Vec2 mouse = input.MousePosition();
    // The mouse position counts from the bottom and the panel from the top, hence the flip.
    if (input.WheelDelta() != 0 && l.panel.Contains({mouse.x, h - mouse.y})) {
        ScrollBy(static_cast<long long>(input.WheelDelta() > 0 ? kWheelRows : -kWheelRows), visible);
    }

    // Newest at the bottom: the last row of the list holds the newest line shown.
    const auto lines = ring.Tail(scroll, visible);
    platform::GuiStyle style;
    style.fontSize = kFontSize;
    style.alignment = platform::GuiAnchor::MiddleLeft;
    // A short list is pushed down to the bottom: 5 lines in 37 rows start 32 rows lower.
    float y = l.rows.y + static_cast<float>(visible - lines.size()) * kRowHeight;
    for (const auto& line : lines) {
        Row row = RowFor(line);
        style.textColor = row.color;
        platform::gui::Label({l.rows.x, y, l.rows.width, kRowHeight}, std::move(row.text), style);
        y += kRowHeight;
    }
}

}  // namespace Redizad
