// A validly signed statement is still taken only for this package, before its expiry and when it does
// not go back behind the release installed last; the keys trusted are the package's list of them. The
// installed release is recorded only once all of its files are in place.
#include <gtest/gtest.h>

#include "platform/json/Json.h"

#include "shell/update/ReleaseTrust.h"
#include "tests/update/PipelineSupport.h"

using namespace pipelinetest;

namespace {

const std::string kShipped = "module as shipped";

class Freshness : public PipelineTest {
protected:
    void SetUp() override {
        PipelineTest::SetUp();
        Ship({{"hotfix.dll", kShipped}});
        Answer(1);
    }
    // Serves `module` as release `sequence` and runs a start to its hand-over.
    void Install(const std::string& module, std::uint64_t sequence) {
        Serve({{"hotfix.dll", module}});
        server.SetSequence(sequence);
        Restart();
        StartScreen();
        ASSERT_TRUE(RunUntilHandOver());
        ASSERT_EQ(rztest::ReadFile(Data("hotfix.dll")), module);
    }
    // Serves `module` with `statement` as its list's statement; true when a start refused it (logging
    // `reason`) three times and installed nothing of it.
    bool Refused(const std::string& module, const std::function<std::string(const std::string& list)>& statement,
                 const std::string& reason) {
        Serve({{"hotfix.dll", module}});
        server.SetFile(Redizad::kListSignatureFileName, statement(ListLine("hotfix.dll", module) + "\n"));
        const int fetched = server.Count("hotfix.dll");
        Restart();
        capture->Clear();
        StartScreen();
        const bool refused =
            StepUntil([&] { return capture->Count("签名校验失败 (signature refused): " + reason) >= 3 || HandOverProbe::added > 0; }) &&
            HandOverProbe::added == 0;
        server.RemoveFile(Redizad::kListSignatureFileName);
        return refused && server.Count("hotfix.dll") == fetched && rztest::ReadFile(Data("hotfix.dll")) != module;
    }
    std::uint64_t Recorded() const { return Redizad::ReleaseTrust::InstalledSequence(); }
};

TEST_F(Freshness, AnOlderReleaseServedAgainIsRefusedAndTheNewerKept) {
    Install("release A", 1);
    Install("release B", 2);
    EXPECT_EQ(Recorded(), 2u);
    // A's statement and list as they were served, captured and served again.
    EXPECT_TRUE(Refused("release A", [](const std::string& list) { return SignedBy(TestSigningKey(), list, {kTestPackageId, 1, {}}); },
                        "release sequence 1 is older than the installed release's 2"));
    EXPECT_EQ(rztest::ReadFile(Data("hotfix.dll")), "release B");
    EXPECT_EQ(Recorded(), 2u);
    // The same sequence again is the release installed: taken.
    Install("release B", 2);
    Install("release C", 7);
    EXPECT_EQ(Recorded(), 7u);
}

TEST_F(Freshness, AnotherPackagesOrAnExpiredStatementIsRefused) {
    const std::int64_t past = *Redizad::ParseUtcTime("2020-01-01T00:00:00Z");
    struct Case {
        const char* what;
        Redizad::ReleaseClaim claim;
        const char* reason;
    };
    const Case cases[] = {
        {"another package", {"com.evil.otherapp", 5, {}},
         "the statement is for package com.evil.otherapp, not this package (com.redizad.test)"},
        {"expired", {kTestPackageId, 5, past}, "the statement expired at 2020-01-01T00:00:00Z (device clock "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(Refused("module 5", [&](const std::string& list) { return SignedBy(TestSigningKey(), list, c.claim); },
                            c.reason));
        EXPECT_EQ(Recorded(), 0u);
    }
    // An expiry still ahead is taken.
    Serve({{"hotfix.dll", "module 5"}});
    server.SetFile(Redizad::kListSignatureFileName,
                   SignedBy(TestSigningKey(), ListLine("hotfix.dll", "module 5") + "\n",
                            {kTestPackageId, 5, *Redizad::ParseUtcTime("9999-01-01T00:00:00Z")}));
    Restart();
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_EQ(Recorded(), 5u);
}

// The record follows the install: a start cut short before every file of a release was in place left
// the earlier release as the installed one, so that one is still taken.
TEST_F(Freshness, OnlyACompleteInstallRaisesTheRecordedSequence) {
    Install("release A", 1);
    Serve({{"hotfix.dll", "release B"}});
    server.SetSequence(2);
    server.FailNext("/hot/hotfix.dll", -1);
    Restart();
    StartScreen();
    ASSERT_TRUE(StepUntil([&] { return server.Count("hotfix.dll") >= 2; }));
    EXPECT_EQ(HandOverProbe::added, 0);
    EXPECT_EQ(Recorded(), 1u);
    server.FailNext("/hot/hotfix.dll", 0);
    Install("release A", 1);
    Install("release B", 2);
    EXPECT_EQ(Recorded(), 2u);
}

// A process killed while it writes the record (here: the write layer fails from the record's first
// write on, as a killed process would stop) leaves the record as it was, still readable.
TEST_F(Freshness, AKillWhileTheRecordIsWrittenLeavesTheEarlierOne) {
    Install("release A", 1);
    // Release 2 names the files already in place: the record is the one file this start writes.
    server.SetSequence(2);
    Restart();
    platform::files::FailWriteAfter(1);
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_TRUE(platform::files::WriteFaultTripped());
    EXPECT_TRUE(capture->Contains("the installed release's sequence could not be recorded"));
    platform::files::FailWriteAfter(0);
    EXPECT_EQ(Recorded(), 1u);
    EXPECT_FALSE(capture->Contains("is not a record of the installed release"));
    const auto leftovers = [&] {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(Home())) {
            n += entry.path().filename().string().rfind(Redizad::ReleaseTrust::kInstalledReleaseFileName, 0) == 0 &&
                 entry.path().filename() != Redizad::ReleaseTrust::kInstalledReleaseFileName;
        }
        return n;
    };
    EXPECT_EQ(leftovers(), 1);  // the killed write's temporary file
    // The next start takes release 2 again and records it, sweeping the leftover.
    Install("release A", 2);
    EXPECT_EQ(Recorded(), 2u);
    EXPECT_EQ(leftovers(), 0);
}

TEST_F(Freshness, ADamagedRecordIsLoggedAndTakesAnyRelease) {
    Install("release B", 2);
    rztest::WriteFile(Home() / Redizad::ReleaseTrust::kInstalledReleaseFileName, "{\"sequence\": ");
    Install("release A", 1);
    EXPECT_TRUE(capture->Contains("is not a record of the installed release"));
    EXPECT_EQ(Recorded(), 1u);
}

// Rotation: a package trusting the old and the new key takes lists signed by either; the next package,
// with the old key retired, takes only the new key's.
TEST_F(Freshness, ThePackageTrustsEachOfItsKeysAndNoRetiredOne) {
    const auto newKey = *platform::FromHex<32>(std::string(64, '5'));
    const std::string newPublic = platform::ToHex(*platform::TryEd25519PublicKeyOf(newKey), platform::HexCase::Lower);
    SetBuildSettings({{"releasePublicKeys", {newPublic}}, {"releasePublicKey", TestPublicKeyHex()}});
    struct Signed {
        const char* module;
        platform::Ed25519PrivateKey key;
    };
    for (const Signed& by : {Signed{"old key's", TestSigningKey()}, Signed{"new key's", newKey}}) {
        SCOPED_TRACE(by.module);
        Serve({{"hotfix.dll", by.module}});
        server.SetFile(Redizad::kListSignatureFileName, SignedBy(by.key, ListLine("hotfix.dll", by.module) + "\n"));
        Restart();
        StartScreen();
        ASSERT_TRUE(RunUntilHandOver());
        EXPECT_EQ(rztest::ReadFile(Data("hotfix.dll")), by.module);
    }
    // The old key retired; an entry of the wrong shape is warned about and trusts nothing.
    SetBuildSettings({{"releasePublicKeys", {"not a key", newPublic}}});
    EXPECT_TRUE(Refused("old key's again", [](const std::string& list) { return SignedBy(TestSigningKey(), list); },
                        "signed by a key this package does not trust (" + TestPublicKeyHex() + ")"));
    EXPECT_TRUE(capture->Contains("an entry of releasePublicKeys is not 64 lower-case hexadecimal digits"));
    Serve({{"hotfix.dll", "new key's again"}});
    server.SetFile(Redizad::kListSignatureFileName, SignedBy(newKey, ListLine("hotfix.dll", "new key's again") + "\n"));
    Restart();
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver());
}

}  // namespace
