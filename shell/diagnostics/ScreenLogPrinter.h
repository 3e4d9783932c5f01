#pragma once
// The accumulating on-screen log: every line since the process started, shown by the registered
// printer's text label. One printer at a time: a later one removes itself while the first still
// exists, and takes over (showing the whole log) once the first is gone. The text is never trimmed.
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ObjectRef.h"

namespace Redizad {

class ScreenLogPrinter final : public platform::Component {
public:
    static inline std::string logs;
    static inline platform::Handle<ScreenLogPrinter> self;
    // Also write each line to the engine log.
    static inline bool Echo_Debug = false;

    // Appends a line; main thread only.
    static void Log(const std::string& text);
    static void ResetForTests();

    // Scene: the text label, relative to the component's object.
    platform::ui::ObjectRef<platform::ui::Text> textLog;

    void OnStart() override;

private:
    void Show();
};

}  // namespace Redizad
