#include <gtest/gtest.h>

#include "platform/files/AtomicFile.h"
#include "tests/support/TempDir.h"

namespace {

using platform::AtomicFileWriter;

int FilesIn(const std::filesystem::path& folder) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

TEST(AtomicFile, TargetHoldsOldContentUntilCommit) {
    rztest::TempDir dir;
    const auto target = dir / "bundle.ab";
    rztest::WriteFile(target, "old");
    {
        auto writer = AtomicFileWriter::TryOpen(target);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->TryWrite(std::string_view("new content")));
        EXPECT_EQ(rztest::ReadFile(target), "old");
        EXPECT_TRUE(std::filesystem::exists(writer->TemporaryPath()));
        ASSERT_TRUE(writer->TryCommit());
    }
    EXPECT_EQ(rztest::ReadFile(target), "new content");
    EXPECT_EQ(FilesIn(dir.Path()), 1);
}

TEST(AtomicFile, AbandonedWriterLeavesNoTraceAndNoTarget) {
    rztest::TempDir dir;
    {
        auto writer = AtomicFileWriter::TryOpen(dir / "half.ab");
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->TryWrite(std::string_view("partial")));
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "half.ab"));
    EXPECT_EQ(FilesIn(dir.Path()), 0);
}

TEST(AtomicFile, MissingFolderIsAnErrorNamingThePath) {
    rztest::TempDir dir;
    auto status = platform::TryWriteFileAtomically(dir / "no-such-folder" / "x.ab", "x");
    ASSERT_FALSE(status);
    EXPECT_NE(status.error().message.find("no-such-folder"), std::string::npos);
}

}  // namespace
