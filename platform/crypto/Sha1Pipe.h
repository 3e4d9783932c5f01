#pragma once
// A SHA-1 digest computed beside the code that produces the bytes: a transfer receiving a large file
// hands each chunk over and goes on receiving while another thread hashes. Small streams never start
// the thread (the first kInlineBytes are hashed in place). The bytes are copied into kBuffers buffers
// of kBufferBytes; when all of them wait to be hashed, Update waits too, so memory stays bounded however
// fast the bytes come. One producer thread; Finish may be called once per stream.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/core/UniqueFd.h"
#include "platform/crypto/Sha1.h"

namespace platform {

class Sha1Pipe final {
public:
    static constexpr std::size_t kInlineBytes = 1 << 20;
    static constexpr std::size_t kBufferBytes = 1 << 20;
    static constexpr std::size_t kBuffers = 4;

    Sha1Pipe() = default;
    ~Sha1Pipe();
    Sha1Pipe(const Sha1Pipe&) = delete;
    Sha1Pipe& operator=(const Sha1Pipe&) = delete;

    void Update(std::span<const std::byte> bytes);
    // The first `length` bytes of `file`, read and hashed on the hashing thread, in order with the
    // bytes given before and after: a transfer that continues a kept file goes on receiving while its
    // beginning is read. Reads use offsets (pread), so the producer may append meanwhile.
    void UpdateFromFile(UniqueFd file, std::uint64_t length);
    // Of the stream the last Finish ended: a file given to UpdateFromFile could not be read to
    // `length` (the digest is then not the file's).
    bool FileReadFailed() const { return finishedReadFailed; }
    // The digest of every byte given, in order; waits for the hashing thread to catch up.
    Sha1Digest Finish();

private:
    struct Buffer {
        std::unique_ptr<std::byte[]> bytes;
        std::size_t size = 0;
        UniqueFd file;  // set: no bytes, but this file's first fileBytes bytes
        std::uint64_t fileBytes = 0;
    };
    void HashFile(const Buffer& job);
    void Start();
    void Submit();
    void Hash();

    Sha1Stream digest;  // the producer's until the thread starts, then the thread's until Finish
    std::size_t inlineBytes = 0;
    std::thread thread;
    Buffer filling;  // producer only
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Buffer> full;  // waiting to be hashed, oldest first
    std::vector<Buffer> spare;
    std::size_t buffersMade = 0;
    bool closing = false;
    bool fileReadFailed = false;  // the hashing thread's until Finish
    bool finishedReadFailed = false;
    std::atomic<bool> abandoned{false};  // set by the destructor
};

}  // namespace platform
