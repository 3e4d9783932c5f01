// redizad-shell: the desktop host of the Redizad shell.
#include <CLI/CLI.hpp>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "apps/shell/ShellHost.h"

// Turns the command line into a HostOptions and hands it to RunShell, whose result becomes the
// exit code. CLI11 checks single values during the parse; what needs the project's own parsers or
// concerns two options together is checked afterwards. A rejected argument returns
// kExitBadArguments before the shell starts.
int main(int argc, char** argv) {
    // One malloc arena for every thread: glibc otherwise gives each pool worker its own and keeps what
    // was freed there, which at some hundred thousand listed files doubles the peak memory.
    mallopt(M_ARENA_MAX, 1);
    using namespace Redizad::Host;
    CLI::App app{"redizad-shell: runs the Redizad shell on an app package and a home folder"};
    // Each option added from here on records its variable's value at that moment as the default
    // shown in the help, so a default has to be assigned before its add_option call.
    app.option_defaults()->always_capture_default();
    HostOptions options;
    // Plain strings receive the options whose HostOptions field is an optional, an enum or a
    // parsed struct; they are converted after the parse, with empty meaning not given.
    std::string services, exitOnLog;
    std::vector<std::string> windowEvents;
    std::string device, screenshot, exitScreenshot, logFile, frameTrace, exitOn, pluginMessage, pluginMessageAt = "run";
    app.add_option("--package", options.package, "the app package folder (as written by redizad-pack)")
        ->required()
        ->check(CLI::ExistingDirectory);
    // Unlike --package, the home folder is only required, not checked for existence, so a path
    // that doesn't exist yet passes the parse.
    app.add_option("--home", options.home, "the home folder: persistent data, preferences, credentials")->required();
    app.add_flag("--headless", options.headless, "no window");
    app.add_option("--device", device, "device profile (JSON)")->check(CLI::ExistingFile);
    app.add_option("--exit-on", exitOn, "exit 0 when reached: run (module entry called), gameinited, userready; "
                                        "empty: run until the window closes or the app quits")
        ->check(CLI::IsMember({"", "run", "gameinited", "userready"}));
    app.add_option("--timeout", options.timeoutSeconds, "give up after S seconds (exit 3); 0: never")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--screenshot", screenshot, "save a PNG of the screen during the downloads (or at the hand-over)");
    app.add_option("--screenshot-at-exit", exitScreenshot,
                   "save a PNG of the screen when the --exit-on stage is reached (the game's lobby at userready)");
    app.add_option("--at-frame", options.screenshotFrame, "take the screenshot at this frame instead; -1: as above");
    app.add_option("--log", logFile, "append every log line to this file instead of the console");
    app.add_option("--log-rotate-mib", options.logRotateMiB,
                   "start the --log file anew past this size, keeping the previous one as FILE.1; 0: never")
        ->check(CLI::Range(std::uint64_t{0}, std::uint64_t{1} << 20));
    app.add_flag("--log-to-console", options.logToConsole, "with --log, also write the log lines to the console");
    app.add_option("--trace-frames", frameTrace, "write one line per frame, with the log lines written in it, to this file");
    app.add_option("--plugin-message", pluginMessage,
                   "OBJECT/METHOD=TEXT: the stand-in plug-in sends TEXT to METHOD of OBJECT (e.g. "
                   "GooglePlayUtil/OnReceivePayMessage=paid:gold)");
    app.add_option("--plugin-message-at", pluginMessageAt, "when it sends it: start, run, gameinited, userready")
        ->check(CLI::IsMember({"start", "run", "gameinited", "userready"}));
    // The build setting REDIZAD_SHELL_JVM makes the JVM the default; --no-jvm then picks the stand-in.
    options.jvm = REDIZAD_SHELL_JVM_DEFAULT;
    // Assigned before the option is added and parsed: the parse overwrites it only when --jvm-jar
    // is given, and the help shows this path as the default.
    options.jvmJar = REDIZAD_PLUGIN_JAR;
    // The exclamation mark makes --no-jvm store false in the same variable; with neither flag, the
    // build's default stays.
    app.add_flag("--jvm,!--no-jvm", options.jvm,
                 "the Android bridge over a JVM in this process (JNI) with the Java plug-in, instead of the C++ stand-in");
    app.add_option("--jvm-jar", options.jvmJar, "with --jvm: the Java plug-in's jar");
    app.add_option("--services", services,
                   "the desktop services' scenario (JSON, docs/desktop-services.md): when ads load, how shows "
                   "end, push events, the attribution answer; default: what a player would see")
        ->check(CLI::ExistingFile);
    app.add_option("--window-event", windowEvents,
                   "SECONDS=EVENT, repeatable: the window gets EVENT (focus-lost, focus-gained, minimized, restored, "
                   "low-memory, closed) that many seconds into the run; headless, the app gets it directly");
    std::string windowEventsFrom;
    app.add_option("--window-events-from", windowEventsFrom,
                   "the --window-event times count from this stage: run, gameinited, userready; empty: the start")
        ->check(CLI::IsMember({"", "run", "gameinited", "userready"}));
    app.add_option("--exit-on-log", exitOnLog,
                   "also wait for a log line holding this text before exiting at --exit-on (alone: exit 0 at it)");
    std::string walk;
    app.add_option("--walk", walk, "once the --exit-on stage is reached, play this walk (JSON steps: tap, scratch, "
                   "wait, until, shot) through the input and exit when it ends (6: a step failed)")
        ->check(CLI::ExistingFile);
    app.add_option("--walk-shots", options.walkShots, "the folder for the walk's pictures (NAME.png)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 also reports --help by throwing a ParseError, with code 0. exit() prints the help
        // or the error and returns the code; 0 is kept, and the library's various error codes all
        // become 64, so they can't be mistaken for the shell's own results.
        const int code = app.exit(e);
        return code == 0 ? 0 : kExitBadArguments;
    }
    // -1 is the sentinel for no chosen frame and 0 is accepted as a frame number; -2 and below
    // have no meaning.
    if (options.screenshotFrame < -1) {
        std::fprintf(stderr, "--at-frame: a frame number, or -1\n");
        return kExitBadArguments;
    }
    // The optional is set only for a non-empty string, so an option given as an empty string
    // counts the same as one left out.
    if (!device.empty()) options.device = device;
    if (!services.empty()) options.services = services;
    if (!exitOnLog.empty()) options.exitOnLog = exitOnLog;
    for (const auto& w : windowEvents) {
        const auto e = ScheduledWindowEvent::Parse(w);
        // The first malformed event ends the program, so a run never starts with only part of its
        // events.
        if (!e) {
            std::fprintf(stderr,
                         "--window-event: SECONDS=EVENT expected (focus-lost, focus-gained, minimized, "
                         "restored, low-memory, closed), got %s\n",
                         w.c_str());
            return kExitBadArguments;
        }
        options.windowEvents.push_back(*e);
    }
    // Puts the events in time order whatever their order on the command line. The sort is stable,
    // so events at the same second keep the order they were typed in: 2=restored, 1=minimized,
    // 2=focus-gained becomes minimized, restored, focus-gained.
    std::stable_sort(options.windowEvents.begin(), options.windowEvents.end(),
                     [](const auto& a, const auto& b) { return a.at < b.at; });
    if (!screenshot.empty()) options.screenshot = screenshot;
    if (!exitScreenshot.empty()) options.exitScreenshot = exitScreenshot;
    if (!logFile.empty()) options.logFile = logFile;
    if (!frameTrace.empty()) options.frameTrace = frameTrace;
    // One table serves the three stage options. Their IsMember lists admit only names that are
    // keys here, so at() finds each one; a new stage name has to be added to both. The empty name
    // and "start" both map to ExitOn::None, which means no exit stage for --exit-on but the start
    // of the run for the other two.
    static const std::map<std::string, ExitOn> kStages = {{"", ExitOn::None},
                                                          {"start", ExitOn::None},
                                                          {"run", ExitOn::Run},
                                                          {"gameinited", ExitOn::GameInited},
                                                          {"userready", ExitOn::UserReady}};
    options.exitOn = kStages.at(exitOn);
    options.windowEventsFrom = kStages.at(windowEventsFrom);
    if (!walk.empty()) {
        // The walk begins when the exit stage is reached, so it needs one; --exit-on-log alone
        // leaves exitOn at None and is refused here too.
        if (options.exitOn == ExitOn::None) {
            std::fprintf(stderr, "--walk: give --exit-on, the stage the walk starts at\n");
            return kExitBadArguments;
        }
        options.walk = walk;
    }
    if (!pluginMessage.empty()) {
        options.pluginMessage = PluginMessage::Parse(pluginMessage);
        // Tested before the stage is written below, since a failed parse leaves no message to
        // write it to.
        if (!options.pluginMessage) {
            std::fprintf(stderr, "--plugin-message: OBJECT/METHOD=TEXT expected, got %s\n", pluginMessage.c_str());
            return kExitBadArguments;
        }
        // The text form carries no stage, so it is filled in from its own option, "run" unless
        // given. Without --plugin-message, --plugin-message-at has no effect.
        options.pluginMessage->at = kStages.at(pluginMessageAt);
    }
    return RunShell(options);
}
