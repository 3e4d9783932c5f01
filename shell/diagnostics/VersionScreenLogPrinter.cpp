/*
 * Passes lines from any thread to the screen in two stages. Log puts them in a static queue under
 * objectSync; OnFrame moves them into logitems with an end time, and OnGui draws and expires those
 * without the lock, since only the printer's own callbacks use them.
 */
#include "shell/diagnostics/VersionScreenLogPrinter.h"

#include "platform/engine/Engine.h"

namespace DEVPLOPING {

void VersionScreenLogPrinter::Log(const std::string& text) {
    std::lock_guard<std::mutex> lock(objectSync);
    if (logs.size() >= kMaxPendingLines) logs.erase(logs.begin());
    logs.push_back(text);
}

void VersionScreenLogPrinter::ResetForTests() {
    std::lock_guard<std::mutex> lock(objectSync);
    logs.clear();
    self = platform::Handle<VersionScreenLogPrinter>();
}

void VersionScreenLogPrinter::OnStart() {
    style.border = {10, 10, 10, 10};
    style.fontSize = 26;
    style.bold = false;
    if (VersionScreenLogPrinter* other = self.Get(); other && other != this && !self.IsGone()) {
        platform::Engine::Get().Destroy(this);
        return;
    }
    self = this;
}

void VersionScreenLogPrinter::OnFrame() {
    if (self.Get() != this) return;  // a second printer on its way out takes nothing
    std::vector<std::string> taken;
    {
        std::lock_guard<std::mutex> lock(objectSync);
        // Swapping under the lock empties the queue in one step, so logging threads don't wait
        // while the items are built.
        taken.swap(logs);
    }
    // Lines taken in the same frame share one end time: taken at 12.0, they expire at 17.0.
    const float end = platform::Engine::Get().Time() + lasttime;
    for (auto& text : taken) logitems.push_back({std::move(text), end});
}

void VersionScreenLogPrinter::OnGui() {
    if (logitems.empty()) return;
    style.textColor = {1, 1, 0, 1};
    auto& engine = platform::Engine::Get();
    const float now = engine.Time();
    std::string text;
    std::erase_if(logitems, [&](const LogItem& item) {
        if (item.endtime <= now) return true;
        text += item.txt + "\n";
        return false;
    });
    if (text.empty()) return;
    platform::gui::Label({20, 20, static_cast<float>(engine.Screen().width), static_cast<float>(engine.Screen().height)},
                         text, style);
}

}  // namespace DEVPLOPING
