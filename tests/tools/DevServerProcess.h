#pragma once
// Runs redizad-devserver as a child process on a free loopback port for one test.
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

class DevServerProcess {
public:
    // Starts the server with --port 0 and waits (bounded) for its "listening on" line.
    DevServerProcess(const std::filesystem::path& root, const std::filesystem::path& settings,
                     const std::filesystem::path& logFile, const std::vector<std::string>& extraArgs = {});
    ~DevServerProcess();

    int Port() const { return port; }
    bool Running() const { return pid > 0 && port > 0; }
    // Sends SIGTERM and waits (bounded); returns the exit status, or -1 when it did not exit.
    int Terminate();
    std::string LogText() const;

private:
    pid_t pid = -1;
    int port = 0;
    std::filesystem::path log;
};
