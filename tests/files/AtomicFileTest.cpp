/*
 * Exercises replacing a whole file through a temporary beside it, and creating a file exclusively,
 * against a real temporary folder. A writer is opened on a target, fed bytes, and then committed
 * or dropped; the checks read the disk afterwards, through contents and entry counts, so a
 * leftover temporary shows as a wrong number. Other cases plant links and occupied names
 * beforehand, to show that the writes do not reach what those links point at.
 */
#include <gtest/gtest.h>

#include "platform/files/AtomicFile.h"
#include "platform/files/ExclusiveFile.h"
#include "tests/support/TempDir.h"

namespace {

using platform::AtomicFileWriter;

// Counts direct entries without descending; a link counts as one even when it dangles. A missing
// folder makes the iterator throw instead of giving 0.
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
        // Before the commit the new bytes are in the temporary alone, so a reader of the target
        // still gets the old text.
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
    // The writer went out of scope uncommitted, so its destructor has to have removed the
    // temporary.
    EXPECT_FALSE(std::filesystem::exists(dir / "half.ab"));
    EXPECT_EQ(FilesIn(dir.Path()), 0);
}

TEST(AtomicFile, MissingFolderIsAnErrorNamingThePath) {
    rztest::TempDir dir;
    auto status = platform::TryWriteFileAtomically(dir / "no-such-folder" / "x.ab", "x");
    ASSERT_FALSE(status);
    EXPECT_NE(status.error().message.find("no-such-folder"), std::string::npos);
}

TEST(AtomicFile, PlantedLinksAreNeverWrittenThrough) {
    namespace fs = std::filesystem;
    rztest::TempDir dir;
    const auto data = dir / "data";
    const auto outside = dir / "outside";
    rztest::WriteFile(outside / "keep", "precious");
    fs::create_directories(data);
    // Links at every name a pid-and-counter scheme would pick, and the target itself a link out.
    for (int n = 0; n < 64; ++n) {
        // These links dangle: following one would create a victim file and push the count in
        // outside above 1.
        fs::create_symlink(outside / ("victim-" + std::to_string(n)),
                           data / ("installed.json.partial-" + std::to_string(::getpid()) + "-" + std::to_string(n)));
    }
    fs::create_symlink(outside / "keep", data / "installed.json");
    ASSERT_TRUE(platform::TryWriteFileAtomically(data / "installed.json", R"({"files":[]})"));
    // The commit has to replace the link itself; writing through it would change keep.
    EXPECT_FALSE(fs::is_symlink(data / "installed.json"));
    EXPECT_EQ(rztest::ReadFile(data / "installed.json"), R"({"files":[]})");
    EXPECT_EQ(rztest::ReadFile(outside / "keep"), "precious");
    EXPECT_EQ(FilesIn(outside), 1);
    EXPECT_EQ(FilesIn(data), 65);  // the planted links and the new file, no temporary left
}

TEST(AtomicFile, TemporaryNamesAreFreshAndUnguessable) {
    rztest::TempDir dir;
    auto a = AtomicFileWriter::TryOpen(dir / "x.ab");
    // Neither writer commits, so both temporaries exist together and must differ in name.
    auto b = AtomicFileWriter::TryOpen(dir / "x.ab");
    ASSERT_TRUE(a && b);
    const std::string name = a->TemporaryPath().filename().string();
    EXPECT_EQ(name.rfind("x.ab.partial-", 0), 0u) << name;
    // The prefix has 13 characters, so the whole name has 29.
    EXPECT_EQ(name.size(), std::string("x.ab.partial-").size() + 16);
    EXPECT_NE(a->TemporaryPath(), b->TemporaryPath());
}

TEST(ExclusiveFile, RefusesEveryNameThatIsAlreadyTaken) {
    namespace fs = std::filesystem;
    rztest::TempDir dir;
    rztest::WriteFile(dir / "outside" / "keep", "precious");
    rztest::WriteFile(dir / "file", "old");
    fs::create_symlink(dir / "outside" / "keep", dir / "link");
    // fs::exists follows links and reports false here, yet the name is taken and creation must
    // still fail.
    fs::create_symlink(dir / "outside" / "absent", dir / "dangling");
    fs::create_directories(dir / "folder");
    for (const char* name : {"file", "link", "dangling", "folder"}) {
        SCOPED_TRACE(name);
        auto created = platform::TryCreateExclusiveFile(dir / name);
        ASSERT_FALSE(created);
        EXPECT_NE(created.error().message.find(name), std::string::npos) << created.error().message;
    }
    EXPECT_EQ(rztest::ReadFile(dir / "file"), "old");
    EXPECT_EQ(rztest::ReadFile(dir / "outside" / "keep"), "precious");
    EXPECT_FALSE(fs::exists(dir / "outside" / "absent"));
    auto fresh = platform::TryCreateExclusiveFile(dir / "new");
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->fd);
}

}  // namespace
