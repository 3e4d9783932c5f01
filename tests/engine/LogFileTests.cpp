// The log file of the desktop host: every line appended, the file rotated at its size limit with one
// old file kept, so a chatty run takes bounded disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/engine/Log.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using platform::Log;

class LogFile : public ::testing::Test {
protected:
    void SetUp() override { Log::SetConsole(false); }
    void TearDown() override {
        Log::CloseFile();
        Log::SetConsole(true);
    }
    fs::path Path() const { return dir / "shell.log"; }
    fs::path Old() const { return dir / "shell.log.1"; }
    rztest::TempDir dir;
};

// "[I] " + 45 characters + "\n": 50 bytes a line.
std::string Line(int n) {
    std::string text = "line " + std::to_string(n) + " ";
    return text + std::string(45 - text.size(), '.');
}

TEST_F(LogFile, RotatesAtItsSizeKeepingOneOldFile) {
    ASSERT_TRUE(Log::OpenFile(Path().string(), {.rotateBytes = 1000}));
    for (int n = 1; n <= 70; ++n) Log::Info(Line(n));
    Log::CloseFile();
    // 20 lines fill a file: lines 41..60 are the old file, 61..70 the current one; 1..40 are gone.
    const std::string current = rztest::ReadFile(Path());
    const std::string old = rztest::ReadFile(Old());
    EXPECT_EQ(current.size(), 500u);
    EXPECT_EQ(old.size(), 1000u);
    EXPECT_EQ(current.find("[I] " + Line(61) + "\n"), 0u);
    EXPECT_NE(current.find(Line(70)), std::string::npos);
    EXPECT_EQ(old.find("[I] " + Line(41) + "\n"), 0u);
    EXPECT_NE(old.find(Line(60)), std::string::npos);
    EXPECT_EQ(old.find(Line(40)), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "shell.log.2"));
}

TEST_F(LogFile, AReopenedFileCountsWhatItHoldsAndZeroNeverRotates) {
    rztest::WriteFile(Path(), std::string(980, 'x') + "\n");
    ASSERT_TRUE(Log::OpenFile(Path().string(), {.rotateBytes = 1000}));
    Log::Info(Line(1));
    Log::CloseFile();
    EXPECT_EQ(rztest::ReadFile(Old()).size(), 981u) << "the earlier run's lines count towards the size";
    EXPECT_EQ(rztest::ReadFile(Path()), "[I] " + Line(1) + "\n");

    ASSERT_TRUE(Log::OpenFile(Path().string(), {.rotateBytes = 0}));
    for (int n = 2; n <= 100; ++n) Log::Info(Line(n));
    Log::CloseFile();
    EXPECT_EQ(rztest::ReadFile(Path()).size(), 100u * 50);
}

TEST_F(LogFile, ALineLongerThanTheLimitStandsAloneAndKeepsItsBytes) {
    ASSERT_TRUE(Log::OpenFile(Path().string(), {.rotateBytes = 100}));
    Log::Warning("short");
    const std::string big = std::string(300, 'b') + std::string(1, '\0') + "after a NUL";
    Log::Error(big);
    Log::Info("next");
    Log::CloseFile();
    EXPECT_EQ(rztest::ReadFile(Old()), "[E] " + big + "\n");
    EXPECT_EQ(rztest::ReadFile(Path()), "[I] next\n");
}

}  // namespace
