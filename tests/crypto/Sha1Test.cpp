#include "platform/crypto/Sha1.h"
#include "platform/crypto/Sha1Pipe.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::filesystem::path TempPath(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / ("rz_crypto_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir / name;
}

struct Vector {
    std::string input;
    const char* lowerHex;
};

const Vector kVectors[] = {
    {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {"\xE4\xB8\xAD\xE6\x96\x87", "7be2d2d20c106eee0836c9bc2b939890a78e8fb3"},  // "中文" as UTF-8
};

TEST(Sha1, KnownVectorsInBothCases) {
    for (const auto& v : kVectors) {
        SCOPED_TRACE(v.input.substr(0, 20));
        platform::Sha1Digest d = platform::Sha1(v.input);
        EXPECT_EQ(platform::ToHex(d, platform::HexCase::Lower), v.lowerHex);
        std::string upper = v.lowerHex;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(platform::ToHex(d), upper);  // upper case is the default
    }
}

TEST(Sha1, FileDigestEqualsMemoryDigestAcrossChunkBoundaries) {
    // Around the 64 KiB read chunk, and far larger than it.
    const std::size_t sizes[] = {0, 1, 65535, 65536, 65537, 1000000};
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        std::string content(size, '\0');
        for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 131) ^ (i >> 9));
        auto path = TempPath("f" + std::to_string(size));
        std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
        auto digest = platform::TrySha1File(path);
        ASSERT_TRUE(digest.has_value()) << digest.error().message;
        EXPECT_EQ(*digest, platform::Sha1(content));
    }
    auto million = TempPath("million");
    std::ofstream(million, std::ios::binary) << std::string(1000000, 'a');
    auto digest = platform::TrySha1File(million);
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(platform::ToHex(*digest, platform::HexCase::Lower), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Sha1, MissingFileOrFolderIsAnErrorNamingThePath) {
    auto missing = TempPath("does-not-exist");
    auto r = platform::TrySha1File(missing);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().message.find(missing.string()), std::string::npos);
    EXPECT_FALSE(platform::TrySha1File(TempPath("")).has_value());  // a folder cannot be read as a file
}

}  // namespace

// The pipe's digest equals the one-pass digest however the bytes are cut: below the inline size, across
// it, exactly on buffer edges, in chunks larger than a buffer, and for more bytes than all buffers hold
// (so the producer has to wait for the hashing thread). The same pipe serves a second stream after Finish.
TEST(Sha1Pipe, MatchesTheOnePassDigestForEveryCut) {
    using platform::Sha1Pipe;
    std::string bytes(Sha1Pipe::kInlineBytes + Sha1Pipe::kBuffers * Sha1Pipe::kBufferBytes * 2 + 12345, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    struct Case {
        std::size_t total;
        std::size_t chunk;
    };
    const Case cases[] = {
        {0, 1},
        {1000, 7},
        {Sha1Pipe::kInlineBytes, 4096},
        {Sha1Pipe::kInlineBytes + 1, 4096},
        {Sha1Pipe::kInlineBytes + 3 * Sha1Pipe::kBufferBytes, Sha1Pipe::kBufferBytes},
        {bytes.size(), 512 * 1024 + 3},
        {bytes.size(), 3 * Sha1Pipe::kBufferBytes + 1},
    };
    Sha1Pipe pipe;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + " bytes in chunks of " + std::to_string(c.chunk));
        const std::string_view whole(bytes.data(), c.total);
        for (std::size_t at = 0; at < c.total; at += c.chunk) {
            const std::string_view part = whole.substr(at, c.chunk);
            pipe.Update(std::as_bytes(std::span(part.data(), part.size())));
        }
        EXPECT_EQ(platform::ToHex(pipe.Finish()), platform::ToHex(platform::Sha1(whole)));
    }
}

TEST(Sha1Pipe, AbandonedMidStreamEndsCleanly) {
    std::string bytes(platform::Sha1Pipe::kInlineBytes * 6, 'x');
    platform::Sha1Pipe pipe;
    pipe.Update(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

// A kept file's beginning hashed by the pipe's thread, between bytes given before and after, gives the
// digest of everything in order; a file shorter than asked for is reported, not hashed as if whole.
TEST(Sha1Pipe, HashesTheBeginningOfAFileInOrderWithTheBytesAround) {
    using platform::Sha1Pipe;
    const std::filesystem::path path = std::filesystem::temp_directory_path() / ("rz_sha1pipe_" + std::to_string(::getpid()));
    std::string bytes(Sha1Pipe::kInlineBytes + Sha1Pipe::kBuffers * Sha1Pipe::kBufferBytes * 3, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 11);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    struct Case {
        std::size_t before;
        std::size_t fromFile;
        std::size_t after;
    };
    const Case cases[] = {
        {0, 0, 10},
        {100, 5000, 100},
        {0, 3 * Sha1Pipe::kBufferBytes + 7, Sha1Pipe::kInlineBytes + 5},
        {Sha1Pipe::kInlineBytes + 5, 1000, 2 * Sha1Pipe::kBufferBytes},
        {0, bytes.size(), 0},
    };
    Sha1Pipe pipe;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " + " + std::to_string(c.fromFile) + " + " + std::to_string(c.after));
        std::string expected(c.before, 'b');
        expected += bytes.substr(0, c.fromFile);
        expected += std::string(c.after, 'a');
        pipe.Update(std::as_bytes(std::span(expected.data(), c.before)));
        pipe.UpdateFromFile(platform::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), c.fromFile);
        pipe.Update(std::as_bytes(std::span(expected.data() + c.before + c.fromFile, c.after)));
        EXPECT_EQ(platform::ToHex(pipe.Finish()), platform::ToHex(platform::Sha1(expected)));
        EXPECT_FALSE(pipe.FileReadFailed());
    }
    pipe.UpdateFromFile(platform::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), bytes.size() + 1);
    pipe.Finish();
    EXPECT_TRUE(pipe.FileReadFailed());
    pipe.Update(std::as_bytes(std::span(bytes.data(), 10)));
    pipe.Finish();
    EXPECT_FALSE(pipe.FileReadFailed()) << "told for its own stream only";
    // Given up with a large file still waiting: the pipe goes without hashing it.
    {
        Sha1Pipe abandoned;
        abandoned.UpdateFromFile(platform::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), bytes.size());
    }
    std::filesystem::remove(path);
}
