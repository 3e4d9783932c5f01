/*
 * Runs the development server as a child process and follows it through its log file. The
 * constructor spawns it and polls the log for the line that names the chosen port; Terminate stops
 * and reaps it, and the destructor falls back to SIGKILL when that does not succeed. A positive
 * pid means a child that is still to be reaped, and the port stays 0 until it has been read, so
 * Running() has to be checked before Port() is used.
 */
#include "DevServerProcess.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include "tests/support/ChildProcess.h"

DevServerProcess::DevServerProcess(const std::filesystem::path& root, const std::filesystem::path& settings,
                                   const std::filesystem::path& logFile, const std::vector<std::string>& extraArgs)
    : log(logFile) {
    // A log from an earlier run could already hold a listening line with an old port.
    std::filesystem::remove(log);
    std::vector<std::string> args = {REDIZAD_DEVSERVER_EXE, "--root", root.string(), "--settings", settings.string(),
                                     "--port", "0"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    pid = rztest::SpawnWithOutput(std::move(args), log);
    if (pid <= 0) return;
    const std::string prefix = "listening on http://127.0.0.1:";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        const std::string text = LogText();
        // The newline shows that the line is complete; without it the port 45678 could be read as
        // 45.
        if (text.rfind(prefix, 0) == 0 && text.find('\n') != std::string::npos) {
            port = std::stoi(text.substr(prefix.size()));
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

DevServerProcess::~DevServerProcess() {
    if (pid > 0 && Terminate() < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

int DevServerProcess::Terminate() {
    if (pid <= 0) return -1;
    kill(pid, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // Marks the child as reaped: a second call returns -1 and the destructor signals no
            // process that has since taken the id.
            pid = -1;
            // Death by a signal is reported as a shell does, so signal 15 gives 143.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

std::string DevServerProcess::LogText() const {
    std::ifstream in(log, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
