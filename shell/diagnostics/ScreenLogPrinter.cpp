/*
 * Collects lines in one static text that exists independently of any printer, so lines logged
 * before a printer starts are kept. Log and OnStart both go through Show, which copies the whole
 * text into the label instead of appending to it.
 */
#include "shell/diagnostics/ScreenLogPrinter.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace Redizad {

void ScreenLogPrinter::Log(const std::string& text) {
    logs += text + "\n";
    if (ScreenLogPrinter* printer = self.Get(); printer && !self.IsGone()) printer->Show();
    if (Echo_Debug) platform::Log::Info(text);
}

void ScreenLogPrinter::ResetForTests() {
    logs.clear();
    self = platform::Handle<ScreenLogPrinter>();
    Echo_Debug = false;
}

void ScreenLogPrinter::Show() {
    if (platform::ui::Text* label = textLog.Get(Owner())) label->text = logs;
}

void ScreenLogPrinter::OnStart() {
    Show();
    if (ScreenLogPrinter* other = self.Get(); other && other != this && !self.IsGone()) {
        platform::Engine::Get().Destroy(this);
        return;
    }
    self = this;
}

}  // namespace Redizad
