/*
 * Hashes small streams on the calling thread and moves larger ones to a worker. Update copies
 * bytes into filling, Submit queues it in full, and Hash digests queued buffers in order and
 * returns them through spare. The mutex guards both queues, buffersMade and closing, and one
 * condition variable signals in both directions. Joining the worker hands digest back to the
 * producer.
 */
#include "platform/crypto/Sha1Pipe.h"

#include <algorithm>
#include <cstring>

namespace platform {

Sha1Pipe::~Sha1Pipe() {
    if (!thread.joinable()) return;
    {
        std::lock_guard lock(mutex);
        closing = true;
    }
    changed.notify_all();
    thread.join();
}

void Sha1Pipe::Update(std::span<const std::byte> bytes) {
    if (!thread.joinable()) {
        // The whole chunk counts: with 1,048,000 bytes hashed inline, 1,000 more would pass
        // 1,048,576, so all 1,000 go to the worker, which continues the same digest.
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
            // Blocks only when all four buffers exist and none is spare; Hash wakes it after
            // recycling one.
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
        const std::size_t n = std::min(bytes.size(), kBufferBytes - filling.size);
        std::memcpy(filling.bytes.get() + filling.size, bytes.data(), n);
        filling.size += n;
        bytes = bytes.subspan(n);
        if (filling.size == kBufferBytes) Submit();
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
    filling = {};
    changed.notify_all();
}

void Sha1Pipe::Hash() {
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [&] { return !full.empty() || closing; });
        // Checking full before leaving means closing never drops queued buffers, even from the
        // destructor.
        if (full.empty()) return;  // closing, and everything handed over is hashed
        Buffer next = std::move(full.front());
        full.erase(full.begin());
        // Hashing runs unlocked so that the producer can queue and reuse buffers meanwhile.
        lock.unlock();
        digest.Update(std::span(next.bytes.get(), next.size));
        lock.lock();
        spare.push_back(std::move(next));
        changed.notify_all();
    }
}

Sha1Digest Sha1Pipe::Finish() {
    if (thread.joinable()) {
        // The last buffer is usually partial and has not been submitted by Update.
        if (filling.bytes && filling.size > 0) Submit();
        {
            std::lock_guard lock(mutex);
            closing = true;
        }
        changed.notify_all();
        thread.join();  // the thread drains what was handed over before it ends
        closing = false;
    }
    inlineBytes = 0;
    return digest.Finish();
}

}  // namespace platform
