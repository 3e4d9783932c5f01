/*
 * Hands a file read to the thread pool and returns a shared request for the caller to poll. The
 * worker fills in the response code and result, then raises the done flag as its last step. Until
 * that flag is seen, those fields belong to the worker.
 */
#include "shell/boot/LocalFileRequest.h"

#include <filesystem>

#include "platform/engine/Engine.h"
#include "platform/files/FileRead.h"
#include "platform/threads/ThreadPool.h"

namespace Redizad {
namespace {

// The largest package file read whole (the shipped archives are the large ones).
constexpr std::uint64_t kMaxPackageFileBytes = 1024ull * 1024 * 1024;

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
    // The error-code overload does not throw on a failed query; such a failure, like a folder,
    // ends as 404.
    if (!std::filesystem::is_regular_file(path, ec)) {
        request.responseCode = 404;
        request.result = platform::Error{"Cannot open file: " + path.string()};
    } else if (auto bytes = platform::TryReadFile(path, kMaxPackageFileBytes)) {
        request.result = std::move(bytes).value();
        request.responseCode = 200;
    } else {
        // The response code keeps its initial 0 here, which tells a failed read from a missing
        // file.
        request.result = platform::Error{"Cannot read file: " + path.string() + " (" + bytes.error().message + ")"};
    }
    // Must stay last: the release store pairs with the acquire load in IsDone, so a thread that
    // sees true also sees the result and code written above.
    request.done.store(true, std::memory_order_release);
}

}  // namespace

std::shared_ptr<LocalFileRequest> SendLocalFileRequest(std::string address) {
    auto request = std::make_shared<LocalFileRequest>();
    request->address = std::move(address);
    // The job holds its own shared pointer, so the request lives until the read ends even if the
    // caller drops it. The address is set before submitting because the worker reads it without a
    // lock.
    platform::Engine::Get().Pool().Submit([request] { Read(*request); });
    return request;
}

}  // namespace Redizad
