/*
 * Checks where LocalConfig keeps its values and that they outlast the process. Password and token
 * belong in protected storage under the home's credentials folder, the student id in the
 * preference store, and the default token and host list in build-settings.json. Restart clears the
 * statics and starts a new engine on the same files, so a value read after it has come from
 * storage and not from memory.
 */
#include <gtest/gtest.h>

#include "platform/engine/PreferenceStore.h"
#include "shell/boot/LocalConfig.h"
#include "tests/boot/BootTestSupport.h"

namespace {

class LocalConfigTest : public boottest::BootTest {
protected:
    void SetUp() override {
        LocalConfig::ResetForTests();
        boottest::BootTest::SetUp();
        rztest::WriteFile(Package() / "build-settings.json",
                          R"({"defaultToken": "0123456789abcdef0123456789abcdef", "devServerHosts": ["h0", "h1", "h2"]})");
    }
    void TearDown() override {
        LocalConfig::ResetForTests();
        boottest::BootTest::TearDown();
    }
    // A new process on the same installation.
    void Restart() {
        LocalConfig::ResetForTests();
        boottest::ResetBootStatics();
        StartEngine();
    }
    // Joins the raw contents of the credential files, so a search finds a plain value in whichever
    // file it was written.
    std::string AllCredentialBytes() {
        std::string all;
        for (const auto& e : std::filesystem::directory_iterator(Home() / "credentials")) all += rztest::ReadFile(e.path());
        return all;
    }
};

TEST_F(LocalConfigTest, DefaultTokenIsTheBuildSettingUntilOneIsStored) {
    EXPECT_EQ(LocalConfig::Token(), "0123456789abcdef0123456789abcdef");
    LocalConfig::Token("session-token-1");
    Restart();
    EXPECT_EQ(LocalConfig::Token(), "session-token-1");
    EXPECT_EQ(LocalConfig::HttpHost(1), "h1");
    // The list has three hosts, so 0 to 2 are valid and 3 gives an empty string.
    EXPECT_EQ(LocalConfig::HttpHost(3), "");
}

TEST_F(LocalConfigTest, PlainValuesOfAnEarlierInstallMoveIntoProtectedStorage) {
    engine->Preferences().SetString("_Password_", "plain-password-77");
    engine->Preferences().SetString("_Token_", "plain-token-88");
    // The first read does the move: it returns the old plain value, and afterwards the preference
    // key is gone.
    EXPECT_EQ(LocalConfig::Password(), "plain-password-77");
    EXPECT_EQ(LocalConfig::Token(), "plain-token-88");
    EXPECT_FALSE(engine->Preferences().HasKey("_Password_"));
    EXPECT_FALSE(engine->Preferences().HasKey("_Token_"));
    const auto stored = AllCredentialBytes();
    // The stored bytes must not contain the text itself, so a plain copy into the new place would
    // fail here.
    EXPECT_EQ(stored.find("plain-password-77"), std::string::npos);
    EXPECT_EQ(stored.find("plain-token-88"), std::string::npos);

    // The preference keys are gone by now, so after this the values can come only from the
    // protected storage.
    Restart();
    EXPECT_EQ(LocalConfig::Password(), "plain-password-77");
    EXPECT_EQ(LocalConfig::Token(), "plain-token-88");
}

TEST_F(LocalConfigTest, StudentIdLivesInThePreferenceStore) {
    EXPECT_EQ(LocalConfig::StudentID(), "");
    LocalConfig::StudentID("1234");
    EXPECT_EQ(engine->Preferences().GetString("_StudentID_"), "1234");
    LocalConfig::Password("pw");
    Restart();
    EXPECT_EQ(LocalConfig::StudentID(), "1234");
    EXPECT_EQ(LocalConfig::Password(), "pw");
    EXPECT_EQ(LocalConfig::HttpHostSceneABs(), (Package() / "StreamingAssets").string() + "/SceneABs");
}

}  // namespace
