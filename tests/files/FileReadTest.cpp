/*
 * Checks a whole-file read with a size limit: a table of names and limits runs through one loop
 * that expects either the exact bytes or an error carrying both reason and path, and a separate
 * case covers a named pipe.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/files/FileRead.h"
#include "tests/support/TempDir.h"

namespace {

TEST(FileRead, ReadsWholeFilesWithinTheBoundAndRefusesTheRest) {
    rztest::TempDir dir;
    rztest::WriteFile(dir / "empty", "");
    rztest::WriteFile(dir / "ten", "0123456789");
    std::filesystem::create_directories(dir / "folder");
    struct Case {
        const char* name;
        std::uint64_t maxBytes;
        const char* bytes;   // nullptr: refused
        const char* reason;  // part of the error when refused
    };
    const Case cases[] = {
        {"empty", 0, "", nullptr},
        {"ten", 10, "0123456789", nullptr},  // exactly at the bound
        {"ten", 9, nullptr, "larger than 9 bytes"},
        {"missing", 100, nullptr, "cannot open"},
        {"folder", 100, nullptr, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " max " + std::to_string(c.maxBytes));
        const auto read = platform::TryReadFile(dir / c.name, c.maxBytes);
        // Tests the pointer, not the text: the empty file's "" is non-null, so it takes the
        // success branch even with a limit of 0.
        if (c.bytes) {
            ASSERT_TRUE(read) << read.error().message;
            EXPECT_EQ(*read, c.bytes);
        } else {
            ASSERT_FALSE(read);
            EXPECT_NE(read.error().message.find(c.reason), std::string::npos) << read.error().message;
            EXPECT_NE(read.error().message.find(c.name), std::string::npos) << "names the path";
        }
    }
}

// A pipe with nobody writing would block a plain open or read forever: it is refused at once.
TEST(FileRead, PipesAreRefusedWithoutWaitingForAWriter) {
    rztest::TempDir dir;
    const auto fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The owner may read the pipe and the limit is 1048576 bytes, so neither permission nor size
    // explains the refusal.
    const auto read = platform::TryReadFile(fifo, 1 << 20);
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().message.find("not a regular file"), std::string::npos);
}

}  // namespace
