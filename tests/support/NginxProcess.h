#pragma once
// An nginx of a test's own on a free loopback port, serving one folder under "/hot/": plain http, or
// https with HTTP/2 on a given certificate. Its access log names each request's connection and
// protocol. The process goes with the object.
#include "tests/support/LoopbackPort.h"

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace rztest {

class NginxProcess {
public:
    static constexpr const char* kProgram = "/usr/sbin/nginx";

    struct Options {
        std::filesystem::path root;  // served under /hot/
        std::filesystem::path dir;   // its configuration, logs and temporary folders
        // Both set: https with HTTP/2 (offered in the TLS handshake), on this certificate and key (PEM).
        std::filesystem::path certificateFile;
        std::filesystem::path keyFile;
    };

    static bool Installed() { return ::access(kProgram, X_OK) == 0; }

    explicit NginxProcess(const Options& options) : secure(!options.certificateFile.empty()), dir(options.dir) {
        std::filesystem::create_directories(dir / "logs");
        port = UnusedLoopbackPort();  // nginx binds it next
        std::string listen = "listen 127.0.0.1:" + std::to_string(port);
        if (secure) {
            listen += " ssl http2;\n  ssl_certificate " + options.certificateFile.string() + ";\n  ssl_certificate_key " +
                      options.keyFile.string();
        }
        std::ofstream(dir / "nginx.conf")
            << "daemon off;\nworker_processes 1;\npid " << (dir / "nginx.pid").string() << ";\nerror_log "
            << (dir / "logs" / "error.log").string() << ";\nevents { worker_connections 64; }\nhttp {\n"
            << " log_format connections '$connection $server_protocol $request_uri';\n"
            << " access_log " << AccessLogFile().string() << " connections;\n"
            << " client_body_temp_path " << (dir / "body").string() << ";\n"
            << " proxy_temp_path " << (dir / "proxy").string() << ";\n"
            << " fastcgi_temp_path " << (dir / "fastcgi").string() << ";\n"
            << " uwsgi_temp_path " << (dir / "uwsgi").string() << ";\n"
            << " scgi_temp_path " << (dir / "scgi").string() << ";\n"
            << " types { text/plain txt; }\n default_type application/octet-stream;\n"
            << " server {\n  " << listen << ";\n  location /hot/ {\n   alias " << options.root.string()
            << "/;\n  }\n }\n}\n";
        const std::string prefix = dir.string() + "/";
        const std::string conf = (dir / "nginx.conf").string();
        std::vector<std::string> args = {kProgram, "-p", prefix, "-c", conf};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid = -1;
        // Bounded wait for the listening socket.
        for (int i = 0; i < 500 && pid > 0 && !Listening(); ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;  // nginx gave up (its reason is on standard error)
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~NginxProcess() { Stop(); }
    NginxProcess(const NginxProcess&) = delete;
    NginxProcess& operator=(const NginxProcess&) = delete;

    std::string Url() const {
        return std::string(secure ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) + "/hot";
    }
    bool Running() const { return pid > 0; }
    // Ends nginx once it has answered what it took in and written its log.
    void Stop() {
        if (pid <= 0) return;
        kill(pid, SIGQUIT);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }
    // "CONNECTION PROTOCOL URI" per request, complete once stopped.
    std::vector<std::string> AccessLog() const {
        std::vector<std::string> lines;
        std::ifstream in(AccessLogFile());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

private:
    std::filesystem::path AccessLogFile() const { return dir / "logs" / "access.log"; }
    bool Listening() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = Loopback(port);
        const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return connected;
    }
    static sockaddr_in Loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    bool secure = false;
    std::filesystem::path dir;
    pid_t pid = -1;
    int port = 0;
};

}  // namespace rztest
