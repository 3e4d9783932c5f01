/*
 * Tells the component registry the type names of the diagnostics components and which of their
 * fields scene data can set. Object trees name components by these strings, so a name here and in
 * a tree must match exactly.
 */
#include "shell/diagnostics/RegisterDiagnosticsTypes.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/ui/UiTypes.h"
#include "shell/diagnostics/DebugOverlay.h"
#include "shell/diagnostics/DebugTool.h"
#include "shell/diagnostics/FPSTool.h"
#include "shell/diagnostics/LogViewer.h"
#include "shell/diagnostics/ReporterManager.h"
#include "shell/diagnostics/ScreenCapturer.h"
#include "shell/diagnostics/ScreenLogPrinter.h"
#include "shell/diagnostics/VersionScreenLogPrinter.h"

namespace Redizad {

// Has to run before PlaceDebugOverlay, which looks up each type name and places nothing if one is
// unknown. The "UI." types in that tree are not registered here.
void RegisterDiagnosticsTypes() {
    using platform::ComponentRegistry;
    using platform::ui::PathField;
    // The overlay tree fills this field with its four button paths, whose order sets the click
    // tags.
    ComponentRegistry::Register<DebugTool>("Redizad.DebugTool").Field("changeButtons", &DebugTool::changeButtons);
    ComponentRegistry::Register<DebugToolSwitch>("Redizad.DebugToolSwitch");
    // Both fields lie inside `labelStyle`, which a pointer to an FPSTool member cannot reach, so
    // small readers write to them directly.
    ComponentRegistry::Register<FPSTool>("Redizad.FPSTool")
        .Field("fontSize", [](platform::Component& c, const platform::Json& v) {
            return platform::detail::ReadField(v, static_cast<FPSTool&>(c).labelStyle.fontSize);
        })
        .Field("textColor", [](platform::Component& c, const platform::Json& v) {
            return platform::detail::ReadField(v, static_cast<FPSTool&>(c).labelStyle.textColor);
        });
    ComponentRegistry::Register<ScreenLogPrinter>("Redizad.ScreenLogPrinter")
        .Field("textLog", PathField(&ScreenLogPrinter::textLog));
    ComponentRegistry::Register<DEVPLOPING::VersionScreenLogPrinter>("DEVPLOPING.VersionScreenLogPrinter");
    ComponentRegistry::Register<ReporterManager>("Redizad.ReporterManager");
    ComponentRegistry::Register<LogViewer>("Redizad.LogViewer");
    ComponentRegistry::Register<ScreenCapturer>("Redizad.ScreenCapturer")
        .Field("main", PathField(&ScreenCapturer::main))
        .Field("swh", PathField(&ScreenCapturer::swh))
        .Field("pauseButton", PathField(&ScreenCapturer::pauseButton))
        .Field("captureButton", PathField(&ScreenCapturer::captureButton));
}

}  // namespace Redizad
