/*
 * Runs the outside helpers of the WebSocket tests: a Python peer as a child process and the
 * openssl command for certificates. The peer gets its script through a file and answers through an
 * output file, which is read afresh at each query. The constructor returns once the port line has
 * appeared there or the wait has run out, and the destructor ends and reaps the process.
 */
#include "tests/websocket/Peers.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackPort.h"

namespace rztest {
namespace {

// A file that does not exist yet reads as empty text, so callers can poll before the child has
// written anything.
std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

PythonPeer::PythonPeer(const std::filesystem::path& dir, const std::string& scriptJson, const std::string& certFile,
                       const std::string& keyFile, int fixedPort) {
    // The counter keeps the files of several peers in one folder apart: peer0.json and peer0.out,
    // then peer1.json and so on.
    static int counter = 0;
    const std::string stem = "peer" + std::to_string(counter++);
    const auto script = dir / (stem + ".json");
    out = dir / (stem + ".out");
    std::ofstream(script) << scriptJson;
    std::vector<std::string> args = {"/usr/bin/python3", std::string(RZ_SOURCE_DIR) + "/tests/websocket/ws_peer.py",
                                     script.string()};
    if (!certFile.empty()) args.insert(args.end(), {"--cert", certFile, "--key", keyFile});
    if (fixedPort) args.insert(args.end(), {"--port", std::to_string(fixedPort)});
    pid = rztest::SpawnWithOutput(std::move(args), out);
    if (pid <= 0) return;
    WaitFor([&] {
        const std::string text = Output();
        // The newline is required because the file may be read half written: "PORT 54" could still
        // become "PORT 54321". On a timeout the port stays 0, which callers can check.
        if (text.rfind("PORT ", 0) != 0 || text.find('\n') == std::string::npos) return false;
        port = std::stoi(text.substr(5));
        return true;
    });
}

PythonPeer::~PythonPeer() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // Polling with WNOHANG both waits for the child and reaps it. If it ignores SIGTERM for 5
    // seconds it is killed, and the blocking wait then leaves no zombie.
    if (!WaitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 5)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

std::string PythonPeer::Output() const { return Read(out); }

std::vector<std::string> PythonPeer::Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(Output());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TestCertificates TestCertificates::Make(const std::filesystem::path& dir) {
    TestCertificates c;
    const std::string d = dir.string() + "/";
    c.caCert = d + "ca.pem";
    c.serverCert = d + "server.pem";
    c.serverKey = d + "server.key";
    c.selfCert = d + "self.pem";
    c.selfKey = d + "self.key";
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    std::ofstream(d + "ext.cnf") << "subjectAltName=IP:127.0.0.1\n";
    // The order matters: signing the server request needs the CA key and certificate from the
    // first command and the request from the second. The chain stops at the first failure, leaving
    // ok false.
    c.ok = Run("openssl req -x509" + key + " -keyout " + d + "ca.key -out " + c.caCert.string() +
               " -days 2 -subj /CN=Redizad-Test-CA") &&
           Run("openssl req" + key + " -keyout " + c.serverKey.string() + " -out " + d +
               "server.csr -subj /CN=127.0.0.1") &&
           Run("openssl x509 -req -in " + d + "server.csr -CA " + c.caCert.string() + " -CAkey " + d +
               "ca.key -CAcreateserial -days 2 -extfile " + d + "ext.cnf -out " + c.serverCert.string()) &&
           Run("openssl req -x509" + key + " -keyout " + c.selfKey.string() + " -out " + c.selfCert.string() +
               " -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1");
    return c;
}

int UnusedPort() { return UnusedLoopbackPort(); }

}  // namespace rztest
