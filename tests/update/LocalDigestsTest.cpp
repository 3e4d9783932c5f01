// The digest pass over the persistent data folder, on the pool's workers at once: each file hashed at
// most once, the record's digest taken for a file whose stamp is the recorded one, stamps added for
// files that prove their recorded digest. Also built with ThreadSanitizer (update_digests_tsan).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/crypto/Sha1.h"
#include "platform/files/FileStamp.h"
#include "platform/json/Json.h"
#include "shell/update/InstalledFiles.h"
#include "shell/update/LocalDigests.h"
#include "tests/support/EngineFixture.h"

namespace {

using Redizad::InstalledFiles;
using Redizad::LocalDigests;

std::string Digest(const std::string& bytes) { return platform::ToHex(platform::Sha1(std::string_view(bytes))); }

class LocalDigestsTest : public rztest::EngineTest {
protected:
    static constexpr int kFiles = 40;
    std::filesystem::path Folder() const { return Home() / "persistent"; }
    std::string Name(int i) const { return "b" + std::to_string(i) + ".ab"; }
    std::string Bytes(int i) const { return std::string(1000 + i * 37, static_cast<char>('a' + i % 26)); }
    std::shared_ptr<LocalDigests> Run(bool trustRecord = true) {
        std::vector<std::string> names;
        for (int i = 0; i < kFiles; ++i) names.push_back(Name(i));
        names.push_back("missing.ab");
        names.push_back("");  // an unsafe name, blanked by the caller
        auto job = LocalDigests::Start(Folder(), names, trustRecord);
        EXPECT_TRUE(StepUntil([&] { return job->IsDone(); }));
        return job;
    }
    void SetUp() override {
        EngineTest::SetUp();
        std::filesystem::create_directories(Folder());
        std::map<std::string, std::string> batch;
        for (int i = 0; i < kFiles; ++i) {
            rztest::WriteFile(Folder() / Name(i), Bytes(i));
            if (i % 2 == 0) batch[Name(i)] = Digest(Bytes(i));  // the odd ones were never recorded
        }
        ASSERT_TRUE(InstalledFiles::RecordAll(Folder(), batch));
    }
};

TEST_F(LocalDigestsTest, EveryFileGetsItsDigestAndOnlyUnvouchedFilesAreRead) {
    for (bool trust : {true, false}) {
        SCOPED_TRACE(trust ? "record trusted" : "every file hashed");
        const auto job = Run(trust);
        ASSERT_EQ(job->digests.size(), static_cast<std::size_t>(kFiles + 2));
        for (int i = 0; i < kFiles; ++i) {
            EXPECT_EQ(job->digests[i], Digest(Bytes(i))) << Name(i);
            EXPECT_EQ(job->Intact(i), i % 2 == 0) << Name(i);
        }
        EXPECT_EQ(job->digests[kFiles], "");
        EXPECT_EQ(job->digests[kFiles + 1], "");
        EXPECT_EQ(job->hashedCount.load(), trust ? kFiles / 2 : kFiles);
    }
}

TEST_F(LocalDigestsTest, FilesProvingTheirRecordedDigestAreStampedAndNotReadAgain) {
    // Recorded without stamps, as an older shell's record ("installed.json") is.
    platform::Json files = platform::Json::object();
    for (const auto& [name, digest] : InstalledFiles::Read(Folder())) files[name] = digest;
    InstalledFiles::CloseAll();
    std::filesystem::remove(Folder() / InstalledFiles::kFileName);
    rztest::WriteFile(Folder() / InstalledFiles::kLegacyFileName, platform::ToJsonText({{"files", files}}));
    EXPECT_EQ(Run()->hashedCount.load(), kFiles);
    const auto snapshot = InstalledFiles::ReadSnapshot(Folder());
    for (int i = 0; i < kFiles; i += 2) {
        EXPECT_EQ(snapshot.TrustedDigest(Name(i), platform::TryStampOf(Folder() / Name(i))), Digest(Bytes(i)));
    }
    EXPECT_FALSE(snapshot.files.count(Name(1)));  // never recorded: stays unrecorded
    EXPECT_EQ(Run()->hashedCount.load(), kFiles / 2);
}

// The record is shared with the other threads that install files: recording from this thread while the
// pass reads and stamps it on the pool's workers leaves both right.
TEST_F(LocalDigestsTest, FilesRecordedWhileThePassRunsAreKeptBesideItsStamps) {
    std::vector<std::string> names;
    for (int i = 0; i < kFiles; ++i) names.push_back(Name(i));
    auto job = LocalDigests::Start(Folder(), names);
    int recorded = 1;
    do {
        const int i = recorded % kFiles | 1;  // the files the record never named
        ASSERT_TRUE(InstalledFiles::Record(Folder(), Name(i), Digest(Bytes(i))));
        EXPECT_EQ(InstalledFiles::DigestOf(Folder(), Name(i)), Digest(Bytes(i)));
        recorded += 2;
    } while (!job->IsDone() || recorded < 9);
    for (int i = 0; i < kFiles; i += 2) EXPECT_EQ(job->digests[i], Digest(Bytes(i))) << Name(i);
    const auto snapshot = InstalledFiles::ReadSnapshot(Folder());
    for (int i = 1; i < std::min(recorded, kFiles); i += 2) {
        EXPECT_EQ(snapshot.TrustedDigest(Name(i), platform::TryStampOf(Folder() / Name(i))), Digest(Bytes(i))) << Name(i);
    }
}

}  // namespace
