#include "shell/boot/LocalFileRequest.h"

#include <filesystem>
#include <fstream>

#include "platform/engine/Engine.h"
#include "platform/threads/ThreadPool.h"

namespace Redizad {
namespace {

std::string PathOf(const std::string& address) {
    constexpr std::string_view scheme = "file://";
    if (address.compare(0, scheme.size(), scheme) != 0) return address;
    std::string rest = address.substr(scheme.size());
    // "file:///C:/x" and "file:////tmp/x" both name an absolute path after the third slash.
    while (rest.size() > 1 && rest[0] == '/' && rest[1] == '/') rest.erase(0, 1);
    return rest;
}

void Read(LocalFileRequest& request) {
    const std::filesystem::path path = PathOf(request.address);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        request.responseCode = 404;
        request.error = "Cannot open file: " + path.string();
    } else {
        // One sized read straight into the answer: no second copy of a large file in memory.
        std::ifstream in(path, std::ios::binary);
        const auto size = std::filesystem::file_size(path, ec);
        std::string bytes;
        if (!ec) {
            bytes.resize(size);
            in.read(bytes.data(), static_cast<std::streamsize>(size));
        }
        if (ec || !in || static_cast<std::uintmax_t>(in.gcount()) != size) {
            request.error = "Cannot read file: " + path.string();
        } else {
            request.bytes = std::move(bytes);
            request.succeeded = true;
            request.responseCode = 200;
        }
    }
    request.done.store(true, std::memory_order_release);
}

}  // namespace

std::shared_ptr<LocalFileRequest> SendLocalFileRequest(std::string address) {
    auto request = std::make_shared<LocalFileRequest>();
    request->address = std::move(address);
    platform::Engine::Get().Pool().Submit([request] { Read(*request); });
    return request;
}

}  // namespace Redizad
