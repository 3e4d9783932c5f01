#pragma once
// The product's first scene, as the scene data places it:
//   MainHostObject   kept across scene changes; the network watchdogs' frame steps run on it from the
//                    start, and the hand-over adds the selector, the SDK layer and the module host
//   GooglePlayUtil   the billing bridge, the object the plug-in addresses its pay and review messages to
//   ReporterManager, VersionScreenLogPrinter, ScreenLogPrinter, FPSTool, DebugTool
//                    the testers' aids, kept across scene changes: the log viewer and its switch, the
//                    fading log, the on-screen log, the frame-rate label and the debug overlay
//   Starter          the boot component, which starts everything else
// Components are created by their registered type names, so the registration functions of the boot,
// network and SDK layers must have run. Returns false (logged) when a type is not registered.
namespace platform {
class Engine;
}

namespace Redizad {

bool BuildFirstScene(platform::Engine& engine);

}  // namespace Redizad
