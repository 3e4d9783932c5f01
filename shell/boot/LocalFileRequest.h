#pragma once
// Reads a package file by its address ("file:///..." or a plain path) on the engine's thread pool,
// so a large file never stalls a frame. Polled by frame-loop tasks through IsDone() (platform::WaitFor).
// A missing or unreadable file completes with the reason in `result`.
#include <atomic>
#include <memory>
#include <string>

#include "platform/core/Result.h"

namespace Redizad {

struct LocalFileRequest {
    std::string address;
    std::atomic<bool> done{false};
    long responseCode = 0;  // 200 when read, 404 when missing, 0 for other failures
    // The file's bytes, or why they could not be read; valid once IsDone().
    platform::Result<std::string> result = platform::Error{"not read yet"};
    bool IsDone() const { return done.load(std::memory_order_acquire); }
};

std::shared_ptr<LocalFileRequest> SendLocalFileRequest(std::string address);

}  // namespace Redizad
