// A module that loops or hoards memory is stopped call by call, with its error and trace logged,
// while the frame loop goes on; symbols that do not match the image are refused before any chunk runs.
#include <string>
#include <vector>

#include "platform/interpreter/detail/ModuleImage.h"
#include "shell/boot/BuildSettings.h"
#include "tests/hotfix_host/HostFixture.h"

namespace {

using Redizad::HotfixCallQueue;
using Redizad::HotfixStatusType;
using Src = platform::interp::ModuleSource;

// Run logs before it loops, so the log can tell a module that was entered and stopped from one
// that never started. Spin wraps its inner loop in pcall, so a time limit raised as an ordinary
// catchable error would just start the next round; the stop has to get past the module's own
// pcall. Hoard keeps what it builds: with "item" each string is 4 x 2^20 bytes, 4 MiB, so a 32 MiB
// limit is reached within eight rounds.
const Src kGreedy{"Hotfix/Greedy.lua", R"lua(
Hotfix = {AppEnterPoint = {}}
function Hotfix.AppEnterPoint.Run(host, json)
    Log.Info("Run entered")
    while true do end
end
Hotfix.SDKCalls = {}
function Hotfix.SDKCalls.Hoard(what)
    local t = {}
    for i = 1, 1e9 do t[i] = string.rep(what, 1 << 20) .. i end
end
function Hotfix.SDKCalls.Spin(what)
    while true do pcall(function() while true do end end) end
end
function Hotfix.SDKCalls.Hello(what) Log.Info("Hello " .. what) end
)lua"};

class ModuleLimitsTest : public rztest::HostTest {
protected:
    // The settings are static, so the tiny limits of one test would otherwise reach the next one.
    void TearDown() override {
        Redizad::BuildSettings::ResetForTests();
        rztest::HostTest::TearDown();
    }
};

TEST_F(ModuleLimitsTest, LoopingAndHoardingModulesAreStoppedAndTheFrameLoopGoesOn) {
    rztest::WriteFile(Package() / "build-settings.json", R"({"moduleCallTimeLimitMs": 50, "moduleMemoryLimitMiB": 32})");
    // The reset comes after the file is written and before the host starts, so the next read of
    // the settings takes the 50 ms and 32 MiB from it.
    Redizad::BuildSettings::ResetForTests();
    Install({kGreedy});
    StartHost();
    EXPECT_TRUE(capture->Contains("Run entered"));
    EXPECT_TRUE(capture->Contains("Hotfix.AppEnterPoint.Run failed: module call exceeded its time limit of 50 ms"));
    EXPECT_TRUE(capture->Contains("stack traceback:"));

    // At GameInited, calls with that target go straight to the module, so each failure is logged
    // by the time the call returns.
    HotfixCallQueue::OnSetHotfixStatus(HotfixStatusType::GameInited);
    HotfixCallQueue::CallModuleMethod_P1(HotfixStatusType::GameInited, "Hotfix.SDKCalls", "Spin", "x");
    EXPECT_TRUE(capture->Contains("Hotfix.SDKCalls.Spin failed: module call exceeded its time limit"));
    const long long frame = engine->FrameCount();
    Frames(8);
    EXPECT_EQ(engine->FrameCount(), frame + 8);
    HotfixCallQueue::CallModuleMethod_P1(HotfixStatusType::GameInited, "Hotfix.SDKCalls", "Hoard", "item");
    EXPECT_TRUE(capture->Contains("Hotfix.SDKCalls.Hoard failed: not enough memory (the module's memory limit of 32 MiB is reached)"));
    Frames(8);
    // The same module still answers after two timeouts and a failed allocation: a stopped call
    // ends that call, not the module.
    HotfixCallQueue::CallModuleMethod_P1(HotfixStatusType::GameInited, "Hotfix.SDKCalls", "Hello", "again");
    EXPECT_TRUE(capture->Contains("Hello again"));
}

TEST_F(ModuleLimitsTest, LimitsOutOfRangeKeepTheirDefaults) {
    // One value is a number just below the range and the other has the wrong type; each falls back
    // to its own default with its own message.
    rztest::WriteFile(Package() / "build-settings.json", R"({"moduleCallTimeLimitMs": 0, "moduleMemoryLimitMiB": "big"})");
    Redizad::BuildSettings::ResetForTests();
    const auto& settings = Redizad::BuildSettings::Get();
    EXPECT_EQ(settings.moduleCallTimeLimitMs, 5000);
    EXPECT_EQ(settings.moduleMemoryLimitMiB, 1024);
    EXPECT_TRUE(capture->Contains("BuildSettings: moduleCallTimeLimitMs is not an integer from 1 to 3600000; using 5000"));
    EXPECT_TRUE(capture->Contains("BuildSettings: moduleMemoryLimitMiB is not an integer from 1 to 65536; using 1024"));
}

TEST_F(ModuleLimitsTest, SymbolsOfOtherCodeAreRefusedBeforeAnyChunkRuns) {
    testBuild = true;
    const Src hotfix{"Hotfix.lua", "Hotfix = {}\n"};
    const Src ran{"Hotfix/Ran.lua", "ran = 'image'\n"};
    Install({hotfix, ran, {"Hotfix/Entry.lua", "Hotfix.AppEnterPoint = {Run = function(h, j) Log.Info('Run entered') end}"}});
    // The other build's chunks under this image's digest and names, recorded as installed.
    auto other = platform::interp::CompileModule(
        {hotfix, {"Hotfix/Ran.lua", "ran = 'symbols'\n"}, {"Hotfix/Entry.lua", "Hotfix.AppEnterPoint = {}"}});
    ASSERT_TRUE(other);
    auto chunks = platform::interp::detail::ParseSymbols(other->symbols);
    ASSERT_TRUE(chunks);
    const std::vector<std::uint8_t> image(dll.begin(), dll.end());
    // The symbols carry the digest of the real image, so a digest comparison alone would accept
    // them. Hotfix.lua is equal in both builds; Hotfix/Ran.lua is the first chunk that differs,
    // and the error names it.
    const auto forged = platform::interp::detail::WriteSymbols(platform::interp::detail::Sha256(image), chunks->chunks);
    pdb.assign(forged.begin(), forged.end());
    WriteFile("hotfix.pdb", pdb);
    Record({{"hotfix.pdb", Digest(pdb)}});

    StartHost();
    EXPECT_TRUE(capture->Contains("加载热更DLL失败"));
    EXPECT_TRUE(capture->Contains("symbol file does not match module chunk Hotfix/Ran.lua"));
    EXPECT_FALSE(capture->Contains("Run entered"));
    ASSERT_TRUE(Redizad::HotfixEnterpoint::appdomain);
    // Neither 'image' nor 'symbols' was assigned, so the refusal came before the chunks ran, not
    // halfway through them.
    EXPECT_TRUE(Redizad::HotfixEnterpoint::appdomain->Domain().GetValue("ran").IsNil());
}

}  // namespace
