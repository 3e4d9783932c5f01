// redizad-devserver: a local game server for the demo and the end-to-end tests, on 127.0.0.1 only:
// upgrade check with signature check, hot-update folder, WebSocket endpoint, IP echo, fault modes.
#include "Server.h"
#include "Transport.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <filesystem>

// Exits with 0 after a normal stop or after --help, 64 for a command line that does not parse, and
// 1 when a later step throws, such as reading the settings or binding the port.
int main(int argc, char** argv) {
    CLI::App app{"redizad-devserver: local game server, hot-update file server, WebSocket endpoint and IP echo "
                 "on 127.0.0.1 (control endpoints under /_control/, see tools/devserver/README.md)"};
    std::string root;
    std::string settingsFile;
    std::string answerFile;
    int port = 8080;
    // -1 marks an option that was not given, because 0 is a real value that switches the check
    // off.
    long long tolerance = -1;
    std::string hotUpdateUrl;
    // Has to come before the options: CLI11 copies these defaults into an option when it is
    // created. --help then shows initial values such as 8080 for the port.
    app.option_defaults()->always_capture_default();
    app.add_option("--root", root, "hot-update folder served under /hotupdate/")->required();
    app.add_option("--settings", settingsFile, "server settings (devserver.json written by redizad-pack)")->required();
    app.add_option("--port", port, "port on 127.0.0.1; 0 picks a free one")->check(CLI::Range(0, 65535));
    app.add_option("--answer", answerFile, "JSON file with the upgrade-check answer (replaces the settings' one)");
    app.add_option("--timestamp-tolerance", tolerance,
                   "seconds a signed request's timestamp may differ from the server clock (0 = no check; "
                   "default: the settings' timestampToleranceSeconds)");
    app.add_option("--hotupdate-url", hotUpdateUrl,
                   "address the upgrade answer names for the hot-update folder, e.g. a caching proxy in front of "
                   "this server (default: http://127.0.0.1:PORT/hotupdate/); the current release's folder is appended");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help arrives here too, as a ParseError with code 0. exit() prints the help or the
        // error text and returns the code.
        const int code = app.exit(e);
        return code == 0 ? 0 : 64;  // a command line that does not fit (sysexits' EX_USAGE)
    }

    try {
        using namespace Redizad::DevServer;
        if (!std::filesystem::is_directory(root)) throw std::runtime_error("--root is not a folder: " + root);
        Settings settings = LoadSettings(settingsFile);
        if (!answerFile.empty()) {
            settings.upgrade = ReadJsonFile(answerFile);
            if (!settings.upgrade.is_object()) throw std::runtime_error(answerFile + ": the answer must be an object");
        }
        if (tolerance >= 0) settings.timestampToleranceSeconds = tolerance;
        // Declared before the transport, which holds a reference to it, so it is destroyed after
        // the transport.
        Server server(std::move(settings), root);
        Transport transport(server);
        const auto bound = transport.Listen(static_cast<std::uint16_t>(port));
        // With --port 0 the number is known only once Listen has bound the socket, so the
        // addresses are set after it, and before Run starts to serve requests that may need them.
        server.SetSelfUrl("http://127.0.0.1:" + std::to_string(bound));
        server.SetHotUpdateUrl(hotUpdateUrl);
        server.Log("listening on http://127.0.0.1:" + std::to_string(bound));
        transport.Run();
        server.Log("stopped");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "redizad-devserver: %s\n", e.what());
        return 1;
    }
    return 0;
}
