// What the pipeline installs must trace to the publisher: the server's list only with a valid
// signature by the package's key, and server addresses only over the allowed schemes.
#include <gtest/gtest.h>

#include "shell/update/ReleaseTrust.h"
#include "tests/update/PipelineSupport.h"

using namespace pipelinetest;

namespace {

const std::string kModuleV1 = "module image v1";
const std::string kModuleV2 = "module image v2";

class ListTrust : public PipelineTest {
protected:
    // Starts a process and steps it until the list has failed `failures` times (true) or it hands over.
    bool RefusedRepeatedly(int failures) {
        Restart();
        capture->Clear();
        StartScreen();
        return StepUntil([&] { return capture->Count("[下载热更信息文件【失败】 :") >= failures || HandOverProbe::added > 0; }) &&
               HandOverProbe::added == 0;
    }
};

TEST_F(ListTrust, OnlyAListSignedWithThePackagesKeyIsUsed) {
    Ship({{"hotfix.dll", kModuleV1}});
    Serve({{"hotfix.dll", kModuleV2}});
    Answer(1);
    const auto other = *platform::FromHex<32>(std::string(64, '3'));
    struct Case {
        const char* what;
        std::function<void()> serve;
        const char* logged;
    };
    const Case cases[] = {
        {"no signature", [&] { server.SignList(false); }, "ablist.txt.sig: "},
        {"not a signature", [&] { server.SetFile("ablist.txt.sig", "ed25519 0011\n"); }, "not an ed25519 signature file"},
        {"another key", [&] { server.SetFile("ablist.txt.sig", SignedBy(other, ListLine("hotfix.dll", kModuleV2) + "\n")); },
         "signed by another key"},
        // The module and its digest in the list changed together; the signature is of the list before.
        {"list changed after signing",
         [&] {
             server.SetFile("ablist.txt.sig", SignedBy(TestSigningKey(), ListLine("hotfix.dll", kModuleV2) + "\n"));
             Serve({{"hotfix.dll", "evil module"}});
         },
         "the signature does not match the list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.serve();
        EXPECT_TRUE(RefusedRepeatedly(3));
        EXPECT_TRUE(capture->Contains(c.logged));
        // Nothing was installed: the list comes before extraction and the downloads.
        EXPECT_FALSE(std::filesystem::exists(Data("hotfix.dll")));
        EXPECT_EQ(server.Count("hotfix.dll"), 0);
        server.RemoveFile("ablist.txt.sig");
        server.SignList(true);
        Serve({{"hotfix.dll", kModuleV2}});
    }

    Restart();
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_EQ(rztest::ReadFile(Data("hotfix.dll")), kModuleV2);
}

TEST_F(ListTrust, AnUnsignedDevelopmentReleaseTakesAnUnsignedListWithAWarning) {
    SetBuildSettings({{"unsignedDevelopmentRelease", true}});
    Ship({{"hotfix.dll", kModuleV1}});
    Serve({{"hotfix.dll", kModuleV2}});
    server.SignList(false);
    Answer(1);
    Restart();
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_TRUE(capture->Contains("unsigned development release"));
    EXPECT_EQ(server.SignatureRequests(), 0);
    EXPECT_EQ(rztest::ReadFile(Data("hotfix.dll")), kModuleV2);
}

TEST_F(ListTrust, APackageWithoutAKeyTakesNoList) {
    SetBuildSettings(platform::Json::object());
    Ship({{"hotfix.dll", kModuleV1}});
    Serve({{"hotfix.dll", kModuleV2}});
    Answer(1);
    EXPECT_TRUE(RefusedRepeatedly(2));
    EXPECT_TRUE(capture->Contains("no usable releasePublicKey"));
}

TEST(ServerUrls, SchemesAllowedByBuildType) {
    struct Case {
        const char* url;
        bool development;
        bool release;
    };
    const Case cases[] = {
        {"https://h/x", true, true},          {"HTTPS://h/x", true, true},   {"http://h/x", true, false},
        {"file:///etc/passwd", false, false}, {"ftp://h/x", false, false},  {"", false, false},
        {"//h/x", false, false},              {" http://h", false, false},
    };
    for (bool releaseBuild : {false, true}) {
        rztest::TempDir dir;
        platform::EngineOptions options;
        options.packageDir = dir.Path() / "package";
        options.homeDir = dir.Path() / "home";
        rztest::WriteFile(options.packageDir / "build-settings.json",
                          platform::Json{{"releaseBuild", releaseBuild}}.dump());
        platform::Engine engine(options);
        Redizad::BuildSettings::ResetForTests();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.url) + (releaseBuild ? " release" : " development"));
            EXPECT_EQ(static_cast<bool>(Redizad::ReleaseTrust::TryCheckServerUrl(c.url)),
                      releaseBuild ? c.release : c.development);
        }
        Redizad::BuildSettings::ResetForTests();
    }
}

class ServerUrl : public PipelineTest {};

TEST_F(ServerUrl, AReleaseBuildNeverAsksAPlainHttpGameServer) {
    SetBuildSettings({{"releasePublicKey", TestPublicKeyHex()}, {"releaseBuild", true}});
    Answer(1);
    Restart();
    StartScreen();
    ASSERT_TRUE(StepUntil([&] { return capture->Count("[请求版本失败:") >= 2; }));
    EXPECT_TRUE(capture->Contains("plain http:// is refused in a release build"));
    EXPECT_TRUE(server.Queries().empty());
    EXPECT_EQ(HandOverProbe::added, 0);
}

TEST_F(ServerUrl, AListAddressFromTheServerNeverReadsLocalFiles) {
    rztest::WriteFile(dir.Path() / "secret" / "ablist.txt", "hotfix|" + Digest("x") + "|1|dll\n");
    server.SetAnswer(R"({"code":0,"time":1700000000,"data":{"upgrade":1,"url":"file://)" +
                     (dir.Path() / "secret").string() + R"(/"}})");
    StartScreen();
    ASSERT_TRUE(StepUntil([&] { return capture->Count("[下载热更信息文件【失败】 :") >= 2; }));
    EXPECT_TRUE(capture->Contains("only http:// and https:// server addresses are allowed"));
    EXPECT_FALSE(capture->Contains("hotfix|"));  // the local file was neither read nor logged
    EXPECT_TRUE(updater->ABListLines.empty());
}

}  // namespace
