// A module that loops or hoards memory is stopped call by call, with its error and trace logged,
// while the frame loop goes on; symbols that do not match the image are refused before any chunk runs.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/interpreter/detail/ModuleImage.h"
#include "shell/boot/BuildSettings.h"
#include "shell/hotfix_host/RediZadEventDispatcher.h"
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
    void TearDown() override {
        Redizad::BuildSettings::ResetForTests();
        rztest::HostTest::TearDown();
    }
    // Installs a module whose entry runs `body` after `classes`, with the module's call time limit
    // set to `timeLimitMs`, and starts the host.
    void RunModule(int timeLimitMs, const std::string& classes, const std::string& body) {
        rztest::WriteFile(Package() / "build-settings.json",
                          "{\"moduleCallTimeLimitMs\": " + std::to_string(timeLimitMs) + "}");
        Redizad::BuildSettings::ResetForTests();
        Install({{"Hotfix.lua", "Hotfix = Hotfix or {}\n" + classes},
                 {"Hotfix/AppEnterPoint.lua",
                  "Hotfix.AppEnterPoint = {}\nfunction Hotfix.AppEnterPoint.Run(host, json)\n" + body + "\nend\n"}});
        StartHost();
    }
    platform::interp::Domain& Module() { return Redizad::HotfixEnterpoint::appdomain->Domain(); }
    std::int64_t Number(const char* name) { return Module().GetValue(name).AsInteger().value_or(-1); }
    // The module's memory in KiB after a full collection.
    double ModuleKiB() {
        auto m = Module().FindStaticMethod("Hotfix", "Memory", 0);
        auto r =
            m ? Module().Invoke(*m, {}) : platform::interp::Result<platform::interp::Value>(platform::interp::Error{});
        return r ? r->AsNumber().value_or(-1) : -1;
    }
};

// Two collections: an event's handle is finalized in the first, and what it held goes in the second.
const char* kMemory = "function Hotfix.Memory() collectgarbage() collectgarbage() return collectgarbage('count') end\n";

TEST_F(ModuleLimitsTest, AModuleListenerThatDispatchesItsOwnEventGetsItOnceAFrameAndMemoryStaysFlat) {
    RunModule(5000, kMemory, R"lua(
        local hub = Redizad.RediZadEventDispatcher.Instance()
        Hotfix.echoes = 0
        hub:AddEventListener("Echo", function(e)
            Hotfix.echoes = Hotfix.echoes + 1
            hub:DispatchEvent(Redizad.RediZadBaseEvent.New("Echo", { n = Hotfix.echoes, pad = string.rep("p", 1000) }))
        end)
        hub:DispatchEvent(Redizad.RediZadBaseEvent.New("Echo", { n = 0 }))
    )lua");
    auto* hub = Redizad::RediZadEventDispatcher::Instance();
    const std::int64_t start = Number("Hotfix.echoes");
    const long long frame = engine->FrameCount();
    Frames(20);
    const double kib = ModuleKiB();
    const int pinned = Module().PinnedCount();
    for (int i = 1; i <= 300; ++i) {
        Frames(1);
        ASSERT_EQ(Number("Hotfix.echoes"), start + 20 + i) << "one delivery a frame";
        ASSERT_EQ(hub->QueuedCount(), 1u);
    }
    EXPECT_EQ(engine->FrameCount(), frame + 320);
    EXPECT_LT(ModuleKiB(), kib + 16) << "the module's memory stays flat";
    EXPECT_EQ(Module().PinnedCount(), pinned) << "no event is held on to";
}

// Each listener takes 40 % of the time limit: one frame's delivery stops within one limit, not ten.
TEST_F(ModuleLimitsTest, AFrameOfSlowModuleListenersTakesOneCallTimeLimitInAll) {
    RunModule(60, "", R"lua(
        local hub = Redizad.RediZadEventDispatcher.Instance()
        Hotfix.done = 0
        hub:AddEventListener("Slow", function(e)
            local t = os.clock()
            while os.clock() - t < 0.024 do end
            Hotfix.done = Hotfix.done + 1
        end)
        for i = 1, 10 do hub:DispatchEvent(Redizad.RediZadBaseEvent.New("Slow", { n = i })) end
    )lua");
    auto* hub = Redizad::RediZadEventDispatcher::Instance();
    ASSERT_EQ(hub->QueuedCount(), 10u);
    Frames(1);
    EXPECT_LE(Number("Hotfix.done"), 2) << "the third listener of the frame runs past the shared limit";
    EXPECT_TRUE(capture->Contains("RediZadEventDispatcher: module listener of Slow failed: "));
    EXPECT_TRUE(capture->Contains("module call exceeded its time limit of 60 ms"));
    EXPECT_LT(hub->QueuedCount(), 10u);
    EXPECT_GT(hub->QueuedCount(), 6u) << "the rest waits for the next frames";
    Frames(10);
    EXPECT_EQ(hub->QueuedCount(), 0u) << "later frames deliver the rest";
}

TEST_F(ModuleLimitsTest, AModuleLogLineIsCutAt16KiBOnACharacterBoundary) {
    RunModule(5000, "", R"lua(
        Log.Info("A" .. string.rep("L", 50 << 20))
        Log.Warning("B" .. string.rep("€", 6000))
        Log.Error("C short line")
        print("D" .. string.rep("P", 1 << 20))
        error("E" .. string.rep("R", 1 << 20), 0)
    )lua");
    const struct {
        const char* start;
        std::size_t headBytes;  // kept before the marker; 0: not cut
        std::size_t totalBytes;
        bool trace;
    } cases[] = {
        {"AL", 16384, (std::size_t{50} << 20) + 1, true},
        {"B€", 1 + 5461 * 3, 1 + 6000 * 3, true},  // 16384 would end inside a character
        {"C short line", 0, 12, true},
        {"DP", 16384, (std::size_t{1} << 20) + 1, false},
        // An error's message, after the host's words.
        {"HotfixEnterpoint: Hotfix.AppEnterPoint.Run failed: ER", 51 + 16384, (std::size_t{1} << 20) + 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        const int i = capture->IndexOf(c.start);
        ASSERT_GE(i, 0);
        const std::string line = capture->Texts()[i];
        const std::string text = line.substr(0, line.find('\n'));
        // (Compared as a truth value: a failure must not print megabytes.)
        if (c.headBytes == 0) {
            EXPECT_EQ(text.size(), c.totalBytes);
        } else {
            const std::string marker = " ... (" + std::to_string(c.totalBytes) + " bytes in all)";
            EXPECT_TRUE(text == line.substr(0, c.headBytes) + marker)
                << text.size() << " bytes: ..." << text.substr(text.size() - 40);
        }
        EXPECT_EQ(line.find("stack traceback:") != std::string::npos, c.trace);
        EXPECT_LT(line.size(), 2 * 16384u);
    }
}

TEST_F(ModuleLimitsTest, AComponentWhoseHookRunsPastTheLimitThreeTimesInARowIsDisabled) {
    RunModule(20, R"lua(
Hotfix.Looper = {}
function Hotfix.Looper:OnFrame()
    Hotfix.loops = (Hotfix.loops or 0) + 1
    while true do end
end
function Hotfix.Looper:OnDisabled() Log.Info("Looper disabled hook") end
-- Two calls out of three run past the limit: never three in a row.
Hotfix.Flaky = { n = 0 }
function Hotfix.Flaky:OnFrame()
    self.n = self.n + 1
    Hotfix.flaky = self.n
    if self.n % 3 ~= 0 then while true do end end
end
Hotfix.Steady = {}
function Hotfix.Steady:OnFrame() Hotfix.steady = (Hotfix.steady or 0) + 1 end
)lua",
              R"lua(
        SceneObject.Create("Loop"):AddComponent(Hotfix.Looper)
        SceneObject.Create("Flake"):AddComponent(Hotfix.Flaky)
        SceneObject.Create("Steady"):AddComponent(Hotfix.Steady)
    )lua");
    Frames(12);
    EXPECT_EQ(Number("Hotfix.loops"), 3);
    EXPECT_EQ(capture->Count("Hotfix.Looper.OnFrame failed: module call exceeded its time limit of 20 ms"), 3);
    EXPECT_EQ(capture->Count("ComponentAdapter: module component Hotfix.Looper on Loop ran past the module's call time "
                             "limit 3 times in a row (last in OnFrame); it is disabled"),
              1);
    EXPECT_EQ(capture->Count("it is disabled"), 1) << "the flaky one is never three in a row";
    EXPECT_FALSE(capture->Contains("Looper disabled hook")) << "nothing of it runs again";
    EXPECT_GE(Number("Hotfix.flaky"), 12);
    EXPECT_GE(Number("Hotfix.steady"), 12) << "the game goes on";

    // Enabling it again brings nothing of it back.
    auto* loop = engine->Find("Loop");
    ASSERT_NE(loop, nullptr);
    auto* adaptor = loop->GetComponent<Redizad::ComponentAdapter::Adaptor>();
    ASSERT_NE(adaptor, nullptr);
    EXPECT_TRUE(adaptor->IsCutOff());
    platform::Component& component = *adaptor;  // (the adaptor's hook names hide Enabled())
    EXPECT_FALSE(component.Enabled());
    component.SetEnabled(true);
    Frames(5);
    EXPECT_EQ(Number("Hotfix.loops"), 3);
    EXPECT_EQ(capture->Count("Hotfix.Looper.OnFrame failed"), 3);
}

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
