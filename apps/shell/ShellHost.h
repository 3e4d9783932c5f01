#pragma once
// The desktop host's run: one engine on a package folder and a home folder, the first scene (the boot
// object and MainHostObject), the frame loop on the wall clock, an optional window and screenshots, and
// the exit conditions the command line asks for.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/render/Window.h"

namespace Redizad::Host {

enum class ExitOn { None, Run, GameInited, UserReady };

// A message the plug-in sends (the stand-in, or with --jvm the Java side from a Java thread), the way
// the app's Java side reaches a scene component, once the run reaches `at` (ExitOn::None: at the first
// frame).
struct PluginMessage {
    std::string objectName;
    std::string method;
    std::string text;
    ExitOn at = ExitOn::Run;
    // "OBJECT/METHOD=TEXT"; nullopt when it does not have that form.
    static std::optional<PluginMessage> Parse(const std::string& arg);
};

// A window event the host injects `at` seconds (frame-loop clock) after its start, or after the stage
// HostOptions::windowEventsFrom: through the window
// when there is one, as if the windowing system sent it, and straight to the lifecycle when headless.
struct ScheduledWindowEvent {
    double at = 0;
    platform::render::WindowEvent event = platform::render::WindowEvent::FocusLost;
    // "SECONDS=EVENT" (e.g. "4.5=minimized"); nullopt when it does not have that form.
    static std::optional<ScheduledWindowEvent> Parse(const std::string& arg);
};

struct HostOptions {
    std::filesystem::path package;
    std::filesystem::path home;
    bool headless = false;
    std::optional<std::filesystem::path> device;
    ExitOn exitOn = ExitOn::None;
    double timeoutSeconds = 0;  // 0: none
    std::optional<std::filesystem::path> screenshot;
    long long screenshotFrame = -1;  // -1: during the downloads, or at the hand-over
    // A second picture, of the frame at which the exit stage is reached (the game's lobby at userready).
    std::optional<std::filesystem::path> exitScreenshot;
    // The log lines go to this file (rotated at logRotateMiB, one old file ".1" kept; 0: never) instead
    // of the console; logToConsole keeps them on the console as well.
    std::optional<std::filesystem::path> logFile;
    std::uint64_t logRotateMiB = 32;
    bool logToConsole = false;
    // One line per frame with the log lines written in it, saved when the run ends.
    std::optional<std::filesystem::path> frameTrace;
    std::optional<PluginMessage> pluginMessage;
    // The Android bridge over a JVM started in this process, with the Java plug-in's jar on its class
    // path, instead of the C++ stand-in.
    bool jvm = false;
    std::filesystem::path jvmJar;
    // The services' scenario file (docs/desktop-services.md); none: the built-in default.
    std::optional<std::filesystem::path> services;
    std::vector<ScheduledWindowEvent> windowEvents;
    // The window events' times count from the moment the run reaches this stage (None: its start).
    ExitOn windowEventsFrom = ExitOn::None;
    // With it, the run also waits for a log line holding this text before it ends at exitOn (ExitOn::None
    // and this text: it ends at the line).
    std::optional<std::string> exitOnLog;
    // Once the exit stage is reached, the demo's walk (DemoWalk.h) runs from this file instead of the
    // exit, saving its pictures in walkShots; the run ends when the walk does.
    std::optional<std::filesystem::path> walk;
    std::filesystem::path walkShots = ".";
};

// Exit codes of redizad-shell.
inline constexpr int kExitReached = 0;
inline constexpr int kExitBootFailed = 2;
inline constexpr int kExitTimedOut = 3;
inline constexpr int kExitQuitFirst = 4;
inline constexpr int kExitNoJvm = 5;
inline constexpr int kExitWalkFailed = 6;
inline constexpr int kExitBadArguments = 64;

// Runs the shell until the exit condition, the time-out, a boot failure or the app's own quit.
int RunShell(const HostOptions& options);

}  // namespace Redizad::Host
