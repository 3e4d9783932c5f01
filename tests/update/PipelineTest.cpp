#include <gtest/gtest.h>

#include "platform/archive/ZipReader.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/WriteFault.h"
#include "shell/update/InstalledFiles.h"
#include "tests/support/ZipDamage.h"
#include "tests/update/PipelineSupport.h"

using namespace pipelinetest;
using Redizad::VersionUpdater;

namespace {

// Four files, hence the count of 4 wherever everything is unpacked. The two hotfix entries also
// exercise the renaming between archive and data folder.
const std::map<std::string, std::string> kShipped = {
    {"ui.ab", std::string(3000, 'u')}, {"map.ab", std::string(5000, 'm')}, {"hotfix.dll", "module image v1"},
    {"hotfix.pdb", "symbols v1"}};

class Extraction : public PipelineTest {};

TEST_F(Extraction, FreshInstallationExtractsEveryListedFileAndSetsBothKeys) {
    Ship(kShipped);
    Answer(0);
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver());
    for (const auto& [name, bytes] : kShipped) {
        SCOPED_TRACE(name);
        EXPECT_EQ(rztest::ReadFile(Data(name)), bytes);
        EXPECT_EQ(Redizad::InstalledFiles::DigestOf(Home() / "persistent", name), Digest(bytes));
    }
    // The archive holds the module under this name; it must arrive only as hotfix.dll.
    EXPECT_FALSE(std::filesystem::exists(Data("hotfix.ab")));
    // The keys hold the build code and the extraction version that SetUp chose, 100 and 1. A later
    // start with the same two values may skip unpacking.
    EXPECT_EQ(Pref("_PrefVersion_"), 100);
    EXPECT_EQ(Pref("_ExtractFileVersio_"), 1);
    EXPECT_EQ(capture->Count("解压 ： "), 4);
    EXPECT_EQ(updater->ProgressValue(), 0.6f);
}

TEST_F(Extraction, SameBuildWithFilesPresentWritesNothingAndShowsTheStepInHalfASecond) {
    Ship(kShipped);
    Answer(0);
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver());
    const auto before = std::filesystem::last_write_time(Data("ui.ab"));

    Restart();
    capture->Clear();
    StartScreen();
    // Stops at extractionDone and not at the hand-over, so the bar is still at the end of this
    // step when it is checked below.
    ASSERT_TRUE(StepUntil([&] { return updater->extractionDone; }));
    EXPECT_EQ(capture->Count("解压 ： "), 0);
    // The unchanged write time shows that the file was not rewritten, not even with equal bytes.
    EXPECT_EQ(std::filesystem::last_write_time(Data("ui.ab")), before);
    // 0 -> 20 % over 0.5 s of frame time: 30 frames of 1/60 s, the last one ending at exactly 20 %.
    int rising = 0;
    float last = 0;
    for (const auto& s : probe->samples) {
        // Equal values are allowed, since the bar may rest for some frames, but it must not move
        // back.
        EXPECT_GE(s.value, last);
        last = s.value;
        if (s.value > 0 && s.value < 0.2f) ++rising;
    }
    // Frames 1 to 29 lie strictly between 0 and 20 %. Frame 30 lands on 20 % and is left out by
    // the comparison.
    EXPECT_EQ(rising, 29);
    EXPECT_FLOAT_EQ(updater->ProgressValue(), 0.2f);
    EXPECT_EQ(Pref("_PrefVersion_"), 100);
}

TEST_F(Extraction, OnlyADeletedBundleIsExtractedAgain) {
    Ship(kShipped);
    Answer(0);
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver());
    // Both preferences still match here, so the missing file alone has to trigger the work.
    std::filesystem::remove(Data("map.ab"));
    Restart();
    capture->Clear();
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_EQ(capture->Count("解压 ： "), 1);
    EXPECT_TRUE(capture->Contains("map.ab"));
    EXPECT_EQ(rztest::ReadFile(Data("map.ab")), kShipped.at("map.ab"));
}

TEST_F(Extraction, RaisedExtractionVersionOrNewBuildExtractsEverythingAgain) {
    Ship(kShipped);
    Answer(0);
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver());
    for (const char* change : {"ExtractFileVersion", "build"}) {
        SCOPED_TRACE(change);
        // Makes a skipped extraction visible: if ui.ab were left alone, this text would still be
        // there at the end of the pass.
        rztest::WriteFile(Data("ui.ab"), "replaced by an earlier hot update");
        if (std::string(change) == "build") {
            SetBuild(101);
        } else {
            Restart();
            // Set after Restart, which does not touch it. It stays 2 in the second pass, so there
            // the build code is the only difference.
            Redizad::LocalAppConfig::ExtractFileVersion = 2;
        }
        capture->Clear();
        StartScreen();
        ASSERT_TRUE(RunUntilHandOver());
        EXPECT_EQ(capture->Count("解压 ： "), 4);
        EXPECT_EQ(rztest::ReadFile(Data("ui.ab")), kShipped.at("ui.ab"));
    }
    // The first pass raised the extraction version to 2 and the second the build to 101; both last
    // values must be stored.
    EXPECT_EQ(Pref("_PrefVersion_"), 101);
    EXPECT_EQ(Pref("_ExtractFileVersio_"), 2);
}

TEST_F(Extraction, MissingOrDamagedArchiveStillCompletesAndTheDownloadsFetchWhatIsMissing) {
    using namespace rztest::zip;
    const std::string module = "module from the server";
    const std::string shipped = "module as shipped";
    const std::pair<const char*, std::function<void(std::string&)>> cases[] = {
        {"missing", nullptr},
        {"garbage", [](std::string& b) { b = "not a zip at all"; }},
        {"truncated", [](std::string& b) { b.resize(b.size() / 2); }},
        {"directory cut short", [](std::string& b) { b.erase(DirectoryHeader(b, 1) + 4, 30); }},
        {"bad local header", [](std::string& b) { b[0] = 'X'; }},
        {"checksum mismatch", [](std::string& b) { b[DirectoryHeader(b, 0) + 16] ^= 1; }},
        {"entry count beyond the limit",
         [](std::string& b) { DeclareEntryCount(b, platform::ZipReader::kMaxEntries + 1); }},
    };
    for (const auto& [archive, damage] : cases) {
        SCOPED_TRACE(archive);
        std::filesystem::remove_all(Home());
        Restart();
        Ship({{"hotfix.dll", shipped}, {"ui.ab", "ui"}});
        const auto zipPath = Package() / "StreamingAssets" / "abs1.zip";
        std::string bytes = rztest::ReadFile(zipPath);
        if (damage) {
            damage(bytes);
            rztest::WriteFile(zipPath, bytes);
        } else {
            std::filesystem::remove(zipPath);
        }
        Serve({{"hotfix.dll", module}, {"ui.ab", "ui"}});
        Answer(1);
        capture->Clear();
        HandOverProbe::added = 0;
        StartScreen();
        ASSERT_TRUE(RunUntilHandOver());
        EXPECT_EQ(rztest::ReadFile(Data("hotfix.dll")), module);
        EXPECT_EQ(rztest::ReadFile(Data("ui.ab")), "ui");
        bool error = false;
        for (const auto& line : capture->Lines()) error |= line.level == platform::LogLevel::Error;
        EXPECT_TRUE(error);
        for (const auto& entry : std::filesystem::directory_iterator(Home() / "persistent")) {
            EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
        }
    }
}

TEST_F(Extraction, ThirtyThousandSmallFilesAreAllWrittenCountedAndRecorded) {
    constexpr int kFiles = 30'000;
    std::map<std::string, std::string> files;
    for (int i = 0; i < kFiles; ++i) {
        files["s" + std::to_string(100'000 + i) + ".ab"] = "bundle " + std::to_string(i) + std::string(i % 300, 'x');
    }
    files["hotfix.dll"] = "module";
    Ship(files);
    Answer(0);
    // Shared with the hook, which the worker calls: it outlives this test body even if an assertion ends it.
    struct Recorded {
        std::mutex mutex;
        std::map<std::string, int> names;
    };
    const auto recorded = std::make_shared<Recorded>();
    Redizad::InstalledFiles::recordFaultForTests = [recorded](const std::string& name) {
        std::lock_guard lock(recorded->mutex);
        ++recorded->names[name];
        return false;
    };
    StartScreen();
    // A ceiling for slow builds (sanitizers), not a timing goal.
    ASSERT_TRUE(StepUntil([&] { return updater->extractionDone; }, 300));
    EXPECT_EQ(capture->Count("解压 ： "), kFiles + 1);
    EXPECT_EQ(updater->unZipedCountSeen, kFiles + 1);
    float last = 0;
    for (const auto& sample : probe->samples) {
        EXPECT_GE(sample.value, last);
        last = sample.value;
    }
    EXPECT_FLOAT_EQ(last, 0.2f);
    std::lock_guard lock(recorded->mutex);
    EXPECT_EQ(recorded->names.size(), files.size());
    for (const auto& [name, bytes] : files) {
        if (rztest::ReadFile(Data(name)) != bytes || recorded->names[name] != 1) {
            ADD_FAILURE() << name << " not written or recorded once";
            break;
        }
    }
}

TEST_F(Extraction, UnsafeNamesInTheArchiveOrListAreNeverWritten) {
    std::string list = ListLine("ok.ab", "fine") + "\n" + "../evil|" + Digest("x") + "|0.1|ab\n" + "sub/dir|" +
                       Digest("y") + "|0.1|ab\n";
    platform::ZipWriter zip;
    (void)zip.TryAdd("ok.ab", "fine");
    (void)zip.TryAdd("../evil.ab", "x");
    (void)zip.TryAdd("sub/dir.ab", "y");
    rztest::WriteFile(Package() / "StreamingAssets" / "ablist.txt", list);
    rztest::WriteFile(Package() / "StreamingAssets" / "abs1.zip", zip.Finish());
    // ok.ab has the digest of the copy just unpacked, so it needs no download, and the three other
    // names must be refused. That leaves the list as the only file requested; its signature is
    // counted apart.
    server.SetFile("ablist.txt", ListLine("ok.ab", "fine") + "\n../up|" + Digest("z") + "|0.1|ab\n" + "a\\b|" +
                                     Digest("z") + "|0.1|ab\n" + "/abs|" + Digest("z") + "|0.1|ab\n");
    Answer(1);
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_EQ(rztest::ReadFile(Data("ok.ab")), "fine");
    // From the persistent folder, "../evil.ab" would land here, one level up.
    EXPECT_FALSE(std::filesystem::exists(Home() / "evil.ab"));
    EXPECT_FALSE(std::filesystem::exists(Data("sub")));
    EXPECT_TRUE(capture->Contains("unsafe file name refused: ../evil.ab"));
    EXPECT_TRUE(capture->Contains("unsafe file name in ablist.txt refused: ../up.ab"));
    EXPECT_TRUE(capture->Contains("unsafe file name in ablist.txt refused: a\\b.ab"));
    EXPECT_TRUE(capture->Contains("unsafe file name in ablist.txt refused: /abs.ab"));
    EXPECT_EQ(server.FileRequests(), std::vector<std::string>{"ablist.txt"});
}

TEST_F(Extraction, AStartKilledDuringExtractionIsExtractedAgainInFull) {
    std::map<std::string, std::string> big;
    for (int i = 0; i < 12; ++i) big["b" + std::to_string(i) + ".ab"] = std::string(150 * 1024, static_cast<char>('a' + i));
    big["hotfix.dll"] = "module";
    Ship(big);
    Answer(0);
    // The process "dies" at durable write n of the batch: that write and everything after it (the other
    // files, the flushes, the installed-file record) fail, and a dying file writer leaves its temporary
    // behind. Writes 1 to 13 are the files' bytes; the record is made (14), then the batch committed (15).
    for (int killAt : {1, 2, 7, 13, 14, 15}) {
        SCOPED_TRACE(killAt);
        const bool inAFile = killAt <= 13;
        std::filesystem::remove_all(Home());
        Restart();
        platform::files::FailWriteAfter(killAt);
        StartScreen();
        ASSERT_TRUE(StepUntil([&] { return platform::files::WriteFaultTripped(); }));
        Restart();
        platform::files::FailWriteAfter(0);
        if (inAFile) {
            EXPECT_LT(capture->Count("解压 ： "), 13) << "the batch was cut short";
        }
        EXPECT_TRUE(Redizad::InstalledFiles::Read(Home() / "persistent").empty()) << "no record was written";
        bool leftover = false;
        for (const auto& entry : std::filesystem::directory_iterator(Home() / "persistent")) {
            leftover |= entry.path().filename().string().find(platform::kPartialFileMarker) != std::string::npos;
        }
        EXPECT_EQ(leftover, inAFile) << "a killed file write leaves its temporary file";

        // The next start finds the batch unrecorded and extracts all of it again.
        capture->Clear();
        StartScreen();
        ASSERT_TRUE(RunUntilHandOver());
        EXPECT_EQ(capture->Count("解压 ： "), 13);
        for (const auto& [name, bytes] : big) {
            SCOPED_TRACE(name);
            EXPECT_EQ(rztest::ReadFile(Data(name)), bytes);
            EXPECT_EQ(Redizad::InstalledFiles::DigestOf(Home() / "persistent", name), Digest(bytes));
        }
        for (const auto& entry : std::filesystem::directory_iterator(Home() / "persistent")) {
            EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
        }
        capture->Clear();
    }
}

}  // namespace
