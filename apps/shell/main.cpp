// redizad-shell: the desktop host of the Redizad shell.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <map>

#include "apps/shell/ShellHost.h"

int main(int argc, char** argv) {
    using namespace Redizad::Host;
    CLI::App app{"redizad-shell: runs the Redizad shell on an app package and a home folder"};
    HostOptions options;
    std::string device, screenshot, logFile, exitOn;
    app.add_option("--package", options.package, "the app package folder (as written by redizad-pack)")
        ->required()
        ->check(CLI::ExistingDirectory);
    app.add_option("--home", options.home, "the home folder: persistent data, preferences, credentials")->required();
    app.add_flag("--headless", options.headless, "no window");
    app.add_option("--device", device, "device profile (JSON)")->check(CLI::ExistingFile);
    app.add_option("--exit-on", exitOn, "exit 0 when reached: run (module entry called), gameinited, userready")
        ->check(CLI::IsMember({"run", "gameinited", "userready"}));
    app.add_option("--timeout", options.timeoutSeconds, "give up after S seconds (exit 3)")->check(CLI::NonNegativeNumber);
    app.add_option("--screenshot", screenshot, "save a PNG of the screen during the downloads (or at the hand-over)");
    app.add_option("--at-frame", options.screenshotFrame, "take the screenshot at this frame instead")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--log", logFile, "append every log line to this file");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : kExitBadArguments;
    }
    if (!device.empty()) options.device = device;
    if (!screenshot.empty()) options.screenshot = screenshot;
    if (!logFile.empty()) options.logFile = logFile;
    static const std::map<std::string, ExitOn> kExitOn = {
        {"", ExitOn::None}, {"run", ExitOn::Run}, {"gameinited", ExitOn::GameInited}, {"userready", ExitOn::UserReady}};
    options.exitOn = kExitOn.at(exitOn);
    return RunShell(options);
}
