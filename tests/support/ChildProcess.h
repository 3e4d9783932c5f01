#pragma once
// Starts a helper program for a test (a server, the desktop host) with its output in files.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"

extern char** environ;

namespace rztest {

// Spawns args[0] with args; stdout goes to `outFile`, stderr to `errFile` (or to `outFile` too when
// empty). Returns the child's pid, or -1 when it could not be started.
inline pid_t SpawnWithOutput(std::vector<std::string> args, const std::filesystem::path& outFile,
                             const std::filesystem::path& errFile = {}) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (errFile.empty()) {
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for `pid` to end, at most `wallSeconds`, and kills it (SIGKILL) past them or as soon as
// `killNow` (polled every 20 ms) says so. Its exit status, or -1 when it was killed or died by a signal.
inline int WaitOrKill(pid_t pid, double wallSeconds, const std::function<bool()>& killNow = nullptr) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (killNow && killNow()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// What a program run to its end left.
struct Finished {
    int code = -1;  // -1: did not finish in time (killed)
    std::string out;
    std::string err;
    std::string Text() const { return "exit " + std::to_string(code) + "\nstdout:\n" + out + "\nstderr:\n" + err; }
};

// Runs a program with stdout and stderr in files beside `outBase`; kills it when it overruns
// `wallSeconds`.
inline Finished RunProgram(std::vector<std::string> args, const std::filesystem::path& outBase, double wallSeconds) {
    const std::filesystem::path outFile = outBase.string() + ".out";
    const std::filesystem::path errFile = outBase.string() + ".err";
    const pid_t pid = SpawnWithOutput(args, outFile, errFile);
    Finished result;
    if (pid < 0) {
        result.err = "cannot start " + args[0];
        return result;
    }
    result.code = WaitOrKill(pid, wallSeconds);
    result.out = ReadFile(outFile);
    result.err = ReadFile(errFile);
    return result;
}

}  // namespace rztest
