/*
 * Digests a byte stream in the order given, in place while it is small and on a second thread once
 * it outgrows kInlineBytes or takes in a file. Submit and UpdateFromFile queue work on `full`;
 * Hash takes it oldest first and returns emptied buffers through `spare`, with one mutex and one
 * condition variable serving both directions. The digest has no lock of its own: it passes to the
 * thread at Start and back at the join.
 */
#include "platform/crypto/Sha1Pipe.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {

Sha1Pipe::~Sha1Pipe() {
    if (!thread.joinable()) return;
    // Nobody will ask for this digest: what is still waiting (a large file, say) is not hashed.
    abandoned.store(true, std::memory_order_relaxed);
    {
        // Setting the flag under the mutex keeps it from falling between Hash's test of its
        // condition and its sleep; that wake-up would be lost and the join would wait for good.
        std::lock_guard lock(mutex);
        closing = true;
    }
    changed.notify_all();
    thread.join();
}

void Sha1Pipe::Update(std::span<const std::byte> bytes) {
    if (!thread.joinable()) {
        // With 1,000,000 bytes already hashed, a piece of 48,576 still fits the 1,048,576; one of
        // 48,577 starts the thread and goes to it whole.
        if (inlineBytes + bytes.size() <= kInlineBytes) {
            digest.Update(bytes);
            inlineBytes += bytes.size();
            return;
        }
        Start();
    }
    while (!bytes.empty()) {
        if (!filling.bytes) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return !spare.empty() || buffersMade < kBuffers; });
            if (!spare.empty()) {
                filling = std::move(spare.back());
                spare.pop_back();
            } else {
                ++buffersMade;
                filling.bytes = std::make_unique_for_overwrite<std::byte[]>(kBufferBytes);
            }
            filling.size = 0;
        }
        // A 2.5 MiB piece met by an empty buffer is copied as 1, 1 and 0.5 MiB: two buffers are
        // submitted, and the half-full one waits for more bytes, a file or Finish.
        const std::size_t n = std::min(bytes.size(), kBufferBytes - filling.size);
        std::memcpy(filling.bytes.get() + filling.size, bytes.data(), n);
        filling.size += n;
        bytes = bytes.subspan(n);
        if (filling.size == kBufferBytes) Submit();
    }
}

void Sha1Pipe::UpdateFromFile(UniqueFd file, std::uint64_t length) {
    if (!thread.joinable()) Start();
    // Bytes given earlier must enter the queue ahead of the file, or they would be hashed after
    // it.
    if (filling.bytes && filling.size > 0) Submit();
    Buffer job;
    job.file = std::move(file);
    job.fileBytes = length;
    {
        std::lock_guard lock(mutex);
        full.push_back(std::move(job));
    }
    changed.notify_all();
}

void Sha1Pipe::HashFile(const Buffer& job) {
    const auto chunk = std::make_unique_for_overwrite<std::byte[]>(kBufferBytes);
    for (std::uint64_t at = 0; at < job.fileBytes && !abandoned.load(std::memory_order_relaxed);) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBufferBytes, job.fileBytes - at));
        const ssize_t n = ::pread(job.file.Get(), chunk.get(), want, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended before `length`, which counts as a failure just like a read
        // error.
        if (n <= 0) {
            fileReadFailed = true;
            return;
        }
        digest.Update(std::span(chunk.get(), static_cast<std::size_t>(n)));
        at += static_cast<std::uint64_t>(n);
    }
}

void Sha1Pipe::Start() {
    thread = std::thread([this] { Hash(); });
}

void Sha1Pipe::Submit() {
    {
        std::lock_guard lock(mutex);
        full.push_back(std::move(filling));
    }
    // The move empties the pointer but leaves the old size behind, so both are reset.
    filling = {};
    changed.notify_all();
}

void Sha1Pipe::Hash() {
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [&] { return !full.empty() || closing; });
        if (full.empty() || abandoned.load(std::memory_order_relaxed)) return;  // closing, and everything handed over is hashed
        Buffer next = std::move(full.front());
        full.erase(full.begin());
        lock.unlock();
        if (next.file) {
            HashFile(next);
            next = {};  // closes the file; it was never one of the buffers
        } else {
            digest.Update(std::span(next.bytes.get(), next.size));
        }
        lock.lock();
        if (next.bytes) spare.push_back(std::move(next));
        changed.notify_all();
    }
}

Sha1Digest Sha1Pipe::Finish() {
    if (thread.joinable()) {
        if (filling.bytes && filling.size > 0) Submit();
        {
            std::lock_guard lock(mutex);
            closing = true;
        }
        changed.notify_all();
        // The join also makes the thread's last writes to digest and fileReadFailed visible here,
        // so both are read below without the lock.
        thread.join();  // the thread drains what was handed over before it ends
        closing = false;
    }
    inlineBytes = 0;
    finishedReadFailed = std::exchange(fileReadFailed, false);
    return digest.Finish();
}

}  // namespace platform
