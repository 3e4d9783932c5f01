#pragma once
// Registers the diagnostics components with the component type registry: "Redizad.DebugTool",
// "Redizad.DebugToolSwitch", "Redizad.FPSTool", "Redizad.ScreenLogPrinter",
// "DEVPLOPING.VersionScreenLogPrinter", "Redizad.ReporterManager", "Redizad.LogViewer",
// "Redizad.ScreenCapturer".
namespace Redizad {
void RegisterDiagnosticsTypes();
}
