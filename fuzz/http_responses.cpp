// Answers of a server that sends anything: a TCP server on 127.0.0.1, started once and reused, reads
// each request and answers with the input's bytes (after the first) as they are, then closes the
// connection; the shell's HTTP client, with the boot sequence's settings, sends one request per input
// and the frame loop runs until it ends. Redirects lead back to the same server, which answers the
// same bytes again.
//
// The first byte chooses the request: 0 a GET into memory with a 64 KiB body cap (as the upgrade check
// and the list ask), 1 a GET streamed to a fragment handler under the same cap, 2 a download to a file
// under the cap and committed when it succeeds, 3 a form POST without a cap. Whatever the answer, the
// request must end, and what the caller gets must stay within the cap.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "fuzz/FuzzSupport.h"
#include "platform/engine/Engine.h"
#include "platform/http/HttpClient.h"
#include "shell/net/WebClient.h"

namespace {

constexpr std::uint64_t kCap = 64 * 1024;
constexpr auto kMostWaited = std::chrono::seconds(20);

void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "http_responses: %s\n", what);
    std::abort();
}

// The loopback server: one connection at a time, each answered with the current answer bytes.
class AnsweringServer {
public:
    AnsweringServer() {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        Check(listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                  listen(listener, 64) == 0 && getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0,
              "cannot listen on 127.0.0.1");
        port = ntohs(address.sin_port);
        std::thread([this] { Serve(); }).detach();
    }
    int Port() const { return port; }
    void SetAnswer(std::string bytes) {
        std::lock_guard lock(mutex);
        answer = std::move(bytes);
    }

private:
    void Serve() {
        for (;;) {
            const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            timeval wait{1, 0};
            setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
            // The request's head (and whatever came with it), up to its blank line.
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
                const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            std::string bytes;
            {
                std::lock_guard lock(mutex);
                bytes = answer;
            }
            for (std::size_t sent = 0; sent < bytes.size();) {
                const ssize_t n = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            shutdown(connection, SHUT_WR);
            // Lets the client read to the end before the close can reset the connection.
            while (recv(connection, buffer, sizeof buffer, 0) > 0) {
            }
            close(connection);
        }
    }

    int listener = -1;
    int port = 0;
    std::mutex mutex;
    std::string answer;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& engine = rzfuzz::SharedEngine();
    static AnsweringServer* server = [] {
        platform::HttpClientSettings settings;
        settings.maxConnectionsPerHost = 8;
        settings.keepAliveByDefault = false;
        settings.maxIdleSeconds = 20;
        settings.onException = [](std::string_view) {};
        Redizad::NetWork::WebClient::Configure(std::move(settings));
        return new AnsweringServer;  // never destroyed: its thread serves until the process ends
    }();
    static const std::filesystem::path downloads = rzfuzz::FreshFolder("downloads");
    if (size == 0) return 0;
    const int mode = data[0] % 4;
    server->SetAnswer(std::string(rzfuzz::Text(data + 1, size - 1)));

    const std::string url = "http://127.0.0.1:" + std::to_string(server->Port()) + "/answer";
    platform::WebRequestOptions options = Redizad::NetWork::WebClient::GetOptions(url, 10);
    std::uint64_t streamed = 0;
    if (mode != 3) options.maxBodyBytes = kCap;
    if (mode == 1) {
        options.onFragment = [&streamed](std::span<const std::byte> fragment) {
            streamed += fragment.size();
            return true;
        };
    }
    if (mode == 2) {
        options.downloadPath = downloads / "file.bin";
        // Never held, held up to a bound most bodies pass part-way, or held whole.
        const std::uint64_t held[] = {0, 1024, kCap};
        options.downloadHeldBytes = held[data[0] / 4 % 3];
    }
    if (mode == 3) {
        options.method = platform::WebMethod::Post;
        options.formFields = {{"uid", "u1"}, {"sign", std::string(300, 'a')}};
    }
    const auto request = Redizad::NetWork::WebClient::Get().Send(std::move(options));
    const auto until = std::chrono::steady_clock::now() + kMostWaited;
    while (!request->IsDone()) {
        Check(std::chrono::steady_clock::now() < until, "the request did not end");
        engine.Http().WaitForDelivery(std::chrono::milliseconds(20));
        engine.Step(1.0f / 60);
    }
    if (mode != 3) {
        Check(request->Body().size() <= kCap || !request->Succeeded(), "a body past the cap was kept");
        Check(streamed <= kCap, "a body past the cap was streamed");
    }
    if (mode == 2 && request->Succeeded()) {
        Check(request->ReceivedBytes() <= kCap, "a download past the cap succeeded");
        const bool flushed = data[0] / 12 % 2 == 0;
        Check((flushed ? request->TryCommitDownload() : request->TryCommitDownloadUnflushed()).has_value(),
              "a successful download could not be committed");
        std::error_code ec;
        Check(std::filesystem::file_size(downloads / "file.bin", ec) == request->ReceivedBytes(),
              "the committed file is not what was received");
        std::filesystem::remove(downloads / "file.bin", ec);
    }
    return 0;
}
