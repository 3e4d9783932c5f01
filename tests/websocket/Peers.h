#pragma once
// What the WebSocket tests talk to: a peer written by others (python3-websockets, run from
// ws_peer.py), certificates made at test time with the openssl command, and a console capture.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace rztest {

// ws_peer.py on 127.0.0.1 with a script of actions (a JSON text), optionally over TLS, on a port of
// its own choosing or the one given.
class PythonPeer {
public:
    PythonPeer(const std::filesystem::path& dir, const std::string& scriptJson, const std::string& certFile = {},
               const std::string& keyFile = {}, int fixedPort = 0);
    ~PythonPeer();
    PythonPeer(const PythonPeer&) = delete;
    PythonPeer& operator=(const PythonPeer&) = delete;

    int Port() const { return port; }
    std::string Output() const;
    std::vector<std::string> Lines() const;

private:
    pid_t pid = -1;
    int port = 0;
    std::filesystem::path out;
};

// A test authority, a server certificate it signed and a self-signed one, all for 127.0.0.1.
struct TestCertificates {
    std::filesystem::path caCert, serverCert, serverKey, selfCert, selfKey;
    bool ok = false;
    static TestCertificates Make(const std::filesystem::path& dir);
};

// Console lines of the WebSocket client, from any thread.
class ConsoleLines {
public:
    void Add(std::string_view line) {
        std::lock_guard lock(mutex);
        lines.emplace_back(line);
    }
    std::vector<std::string> All() const {
        std::lock_guard lock(mutex);
        return lines;
    }
    int Count(std::string_view fragment) const {
        std::lock_guard lock(mutex);
        int n = 0;
        for (const auto& l : lines) n += l.find(fragment) != std::string::npos;
        return n;
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

// Waits on the wall clock (the I/O threads work on it), bounded.
inline bool WaitFor(const std::function<bool()>& done, double seconds = 10) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A loopback port with nothing listening on it.
int UnusedPort();

}  // namespace rztest
