// The boot and update members of the binding table, called from module code through the real host.
#include <fstream>
#include <string>

#include "shell/update/HttpRequest.h"
#include "shell/update/QuitBoxUI.h"
#include "shell/update/VersionUpdater.h"
#include "tests/hotfix_host/HostFixture.h"

namespace {

// Runs a piece of Lua as the module's entry point and lets the test read back what it logged. The
// signing key source and the quit box are static and outlive a test, so TearDown clears both.
class BindingTableTest : public rztest::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        Redizad::NetWork::HttpRequest::signingKeySource = [] { return std::string("sample-key"); };
    }
    void TearDown() override {
        // Cleared before the base TearDown, because the quit box is a component on an object of
        // this test's engine and the static pointer must not outlast it.
        Redizad::NetWork::HttpRequest::signingKeySource = nullptr;
        Redizad::VersionUpdater::quitMsgBox = nullptr;
        HostTest::TearDown();
    }
    // Wraps the given statements in Hotfix.AppEnterPoint.Run, installs the two files and starts
    // the host. The files must be installed before StartHost. The module's log lines can be read
    // from capture as soon as this returns.
    void RunModule(const std::string& body) {
        Install({{"Hotfix.lua", "Hotfix = Hotfix or {}\n"},
                 {"Hotfix/AppEnterPoint.lua",
                  "Hotfix.AppEnterPoint = {}\nfunction Hotfix.AppEnterPoint.Run(host, json)\n" + body + "\nend\n"}});
        StartHost();
    }
};

// Lua and C++ work on the same objects here: the module shows the quit box through the binding,
// and the last check sees it shown from the C++ side. Errors raised by a binding reach Lua as
// ordinary errors, which pcall catches.
TEST_F(BindingTableTest, ModuleCodeSignsARequestTheShellsWayAndOpensTheQuitBox) {
    auto* quitObject = engine->CreateObject("QuitBoxUI");
    Redizad::VersionUpdater::quitMsgBox = quitObject->AddComponent<Redizad::QuitBoxUI>();
    RunModule(R"lua(
        local r = Redizad.NetWork.HttpRequest.New()
        r:AddParam("uid", "u1")
        r:AddParam("level", 7)
        r:AddParam("vip", true)
        r:GenSignature()
        Log.Info("query=" .. r:GenGetParams())
        Log.Info("hash=" .. Redizad.NetWork.HttpRequest.Hash("abc"))
        local ok, err = pcall(function() r:AddParam("bad", {}) end)
        Log.Info("table param refused=" .. tostring(not ok))
        Redizad.VersionUpdater.quitMsgBox:ShowPanel()
        Log.Info("quit shown=" .. tostring(Redizad.VersionUpdater.quitMsgBox:IsShown()))
    )lua");
    const auto lines = capture->Texts();
    std::string query;
    for (const auto& l : lines) {
        // rfind with position 0 matches only at the start of the line. The value runs from after
        // the six characters of "query=" to the first newline; without a newline the count is huge
        // and substr stops at the end of the text.
        if (l.rfind("query=", 0) == 0) query = l.substr(6, l.find('\n') - 6);
    }
    ASSERT_FALSE(query.empty());
    // The signature must come first. The other parameters are searched for with their leading "&",
    // which leaves their order among themselves open. The Lua boolean is written as "True", with a
    // capital.
    EXPECT_EQ(query.find("signature="), 0u) << query;
    EXPECT_NE(query.find("&level=7"), std::string::npos) << query;
    EXPECT_NE(query.find("&uid=u1"), std::string::npos) << query;
    EXPECT_NE(query.find("&vip=True"), std::string::npos) << query;
    // The well-known SHA-1 digest of "abc" in upper-case hex, so Hash works on the text alone and
    // the signing key plays no part.
    EXPECT_TRUE(capture->Contains("hash=A9993E364706816ABA3E25717850C26C9CD0D89D"));
    EXPECT_TRUE(capture->Contains("table param refused=true"));
    EXPECT_TRUE(capture->Contains("quit shown=true"));
    EXPECT_TRUE(Redizad::VersionUpdater::quitMsgBox->IsShown());
}

TEST_F(BindingTableTest, BootHelpersAreReachableAndKeepToTheAppsFolders) {
    WriteFile("data.bin", "12345");
    // The temporary stream closes at the end of this statement, so the file is written before the
    // module runs. It really exists, so the refusal below cannot come from a missing file.
    std::ofstream(dir.Path() / "outside.txt") << "secret";
    const std::string inside = (Persistent() / "data.bin").string();
    // Two steps up from the persistent folder lead to the file just written, outside the folder
    // the module may read.
    const std::string escape = (Persistent() / ".." / ".." / "outside.txt").string();
    RunModule(R"lua(
        local U = Redizad.Utils
        Log.Info("version=" .. U.StringVersionToIntVersion("1.7.0") .. " bad=" .. tostring(U.StringVersionToIntVersion("1.x")))
        Log.Info("ids=" .. #U.CreateRandomIds(32) .. " draw=" .. #U.GetRandomListIdxs(5, 0))
        Log.Info("size=" .. U.GetFileSize(")lua" +
              inside + R"lua("))
        local ok, err = pcall(U.GetFileSize, ")lua" +
              escape + R"lua(")
        Log.Info("escape refused=" .. tostring(not ok) .. " " .. tostring(err))
        Log.Info("float=" .. Redizad.CultureConverter.ToSingle("1,234.5") .. " nan=" .. tostring(Redizad.CultureConverter.ToDouble("abc")))
        Log.Info("reader=" .. Redizad.ConfigReader.Read("game"):GetString("missing") .. "|")
        local reader = Redizad.ConfigReader.Read("game")
        local big, bigErr = pcall(function() reader:SetValue("big", string.rep("v", 100 << 20)) end)
        reader:SetValue("k", "v")
        Log.Info("big refused=" .. tostring(not big) .. " " .. tostring(bigErr) .. " saved=" .. tostring(reader:Save()))
        Log.Info("localrs=" .. type(LocalResServerConfig.Load().URL))
        LocalConfig.StudentID = "1234"
        Log.Info("student=" .. LocalConfig.StudentID)
    )lua");
    // Each part of the version gets three digits: 1.7.0 becomes 1 * 1000000 + 7 * 1000 + 0 =
    // 1007000. A part that is not a number gives nil instead of an error.
    EXPECT_TRUE(capture->Contains("version=1007000 bad=nil"));
    // With 0 as its second argument, GetRandomListIdxs(5, 0) returns five entries.
    EXPECT_TRUE(capture->Contains("ids=32 draw=5"));
    EXPECT_TRUE(capture->Contains("size=5"));
    EXPECT_TRUE(capture->Contains("escape refused=true"));
    EXPECT_TRUE(capture->Contains("float=1234.5 nan=nil"));
    // A missing key reads as an empty string. The bar logged after it marks where the value ends.
    EXPECT_TRUE(capture->Contains("reader=|"));
    // 100 << 20 is 104857600 bytes, against a limit of 1 << 20. The refused call leaves the reader
    // usable: the next SetValue and Save on it succeed.
    EXPECT_TRUE(
        capture->Contains("big refused=true ConfigReader: game: a key or value of 104857600 bytes is longer than "
                          "the limit of 1048576 saved=true"));
    // Only the small pair reaches the file, so nothing of the refused value was kept.
    EXPECT_EQ(rztest::ReadFile(Persistent() / "configs" / "game.txt"), "k=v\n");
    EXPECT_TRUE(capture->Contains("localrs=string"));
    EXPECT_TRUE(capture->Contains("student=1234"));
}

}  // namespace
