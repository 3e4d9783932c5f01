#include <string>
#include <vector>

#include "shell/diagnostics/ScreenLogPrinter.h"
#include "shell/diagnostics/VersionScreenLogPrinter.h"
#include "shell/hotfix_host/RediZadEventDispatcher.h"
#include "tests/hotfix_host/HostFixture.h"

namespace {

using Redizad::HotfixCallQueue;
using Redizad::HotfixEnterpoint;
using Redizad::HotfixStatusType;
using Src = platform::interp::ModuleSource;

// The other sources set fields on this table, so it comes first in each list given to Install.
const Src kNamespace{"Hotfix.lua", "Hotfix = Hotfix or {}\n"};

// An entry that logs what it receives; Hotfix.SDKCalls logs every call.
const Src kEntry{"Hotfix/AppEnterPoint.lua", R"lua(
Hotfix.AppEnterPoint = {}
function Hotfix.AppEnterPoint.Run(host, json)
    Log.Info("Run host=" .. host.name .. " json=" .. json)
end
function Hotfix.AppEnterPoint.OnReceiveDispatchEvent(name, transform)
    Log.Info("Event " .. name .. " " .. transform.name)
end
Hotfix.Main = {}
function Hotfix.Main.SetLocalizationLanguage(obj, id)
    Log.Info("Localise " .. obj.name .. " " .. id)
end
)lua"};

const Src kCalls{"Hotfix/SDKCalls.lua", R"lua(
Hotfix.SDKCalls = {}
function Hotfix.SDKCalls.OnPayMsg(m) Log.Info("OnPayMsg " .. m) end
function Hotfix.SDKCalls.OneSignalEvent(name, json) Log.Info("OneSignalEvent " .. name .. " " .. json) end
function Hotfix.SDKCalls.OnReview(m)
    error("review broke")
end
)lua"};

class HotfixEnterpointTest : public rztest::HostTest {};

// If step 0 runs in frame F, step 1 still runs at the end of F, step 7 at the end of F + 6, and
// the entry method is called in F + 7. The load is thus spread over frames, and the hook records
// the frame of each step.
TEST_F(HotfixEnterpointTest, LoadsOverEightFrameEndsAndEntersWithTheStartupJson) {
    Redizad::FestivalIdDictionary::AddFestival("game01", 7);
    Install({kNamespace, kEntry, kCalls});
    std::vector<long long> stepFrames;
    HotfixEnterpoint::onRegistrationStep = [this, &stepFrames](int step) {
        // The size before the push is the number of the step expected next, so a skipped, repeated
        // or reordered step fails here.
        EXPECT_EQ(step, static_cast<int>(stepFrames.size()));
        stepFrames.push_back(engine->FrameCount());
    };
    StartHost();

    ASSERT_EQ(stepFrames.size(), 8u);
    // Started in some frame; the first step runs at that frame's end, each next one a frame end later.
    for (int i = 1; i <= 7; ++i) EXPECT_EQ(stepFrames[i], stepFrames[0] + (i - 1)) << "step " << i;
    const int entry = Find("OnHotFixLoaded Excute EnterpointMethod");
    ASSERT_GE(entry, 0);
    EXPECT_EQ(timed[entry].frame, stepFrames[0] + 7) << "after the eighth frame end";

    // Compared as one exact string, so the order of the keys counts. game01 carries the 7 added
    // above; game02 was never added and must still appear, with 0.
    const std::string json = "{\"uuid\":\"" + Redizad::Utils::GetDeviceUID() +
                             "\",\"fixedurl\":\"http://127.0.0.1:9/gs\",\"game01\":7,\"game02\":0}";
    EXPECT_TRUE(capture->Contains("Run host=MainHostObject json=" + json));
    EXPECT_EQ(HotfixCallQueue::HotfixStatus, HotfixStatusType::DllLoaded);
    const int loading = Find("IL.CallHotfixMethods Start: [DllLoading]");
    const int loaded = Find("IL.CallHotfixMethods Start: [DllLoaded]");
    // The entry method may run only after the queue has been told DllLoading and then DllLoaded.
    EXPECT_TRUE(loading >= 0 && loading < loaded && loaded < entry);
    EXPECT_GE(Find("hotfixptah = file://" + Persistent().generic_string() + "/hotfix.dll"), 0);
    EXPECT_TRUE(host->SurvivesSceneChange());
}

TEST_F(HotfixEnterpointTest, OnlyATestBuildReadsTheSymbolFile) {
    struct Case {
        bool testBuild;
        bool garbageSymbols;  // a release build must not even look at them
        bool expectPdbRead;
    };
    const Case cases[] = {{true, false, true}, {false, false, false}, {false, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "testBuild=" << c.testBuild << " garbage=" << c.garbageSymbols);
        StartEngine();
        capture->Clear();
        HotfixCallQueue::ResetForProcessStart();
        testBuild = c.testBuild;
        Install({kNamespace, kEntry, kCalls});
        if (c.garbageSymbols) WriteFile("hotfix.pdb", "not a symbol file");
        DEVPLOPING::VersionScreenLogPrinter::ResetForTests();
        auto* fading = engine->CreateObject("Fading")->AddComponent<DEVPLOPING::VersionScreenLogPrinter>();
        StartHost();
        EXPECT_EQ(capture->Contains("hotfixPdbPtah = "), c.expectPdbRead);
        EXPECT_TRUE(capture->Contains("Run host=MainHostObject")) << "the module loaded";
        // A module error names file and line only when symbols were given; a test build also shows
        // its first line on the screen for a while.
        HotfixCallQueue::OnSetHotfixStatus(HotfixStatusType::GameInited);
        HotfixCallQueue::CallModuleMethod_P1(HotfixStatusType::GameInited, "Hotfix.SDKCalls", "OnReview", "r");
        EXPECT_EQ(capture->Contains("Hotfix/SDKCalls.lua:6: review broke"), c.testBuild);
        EXPECT_TRUE(capture->Contains("review broke"));
        Frames(1);
        std::string onScreen;
        for (const auto& item : fading->logitems) onScreen += item.txt + "\n";
        if (c.testBuild) {
            EXPECT_NE(onScreen.find("Hotfix/SDKCalls.lua:6: review broke"), std::string::npos) << onScreen;
            EXPECT_EQ(onScreen.find("stack traceback"), std::string::npos) << "the first line only";
        } else {
            EXPECT_EQ(onScreen, "") << "a release build shows no module error on the screen";
        }
        DEVPLOPING::VersionScreenLogPrinter::ResetForTests();
        engine->Destroy(host);
        Frames(1);
    }
}

// Each case installs a good module and then alters the folder, so that the record and the files
// disagree in one way. The load must stop before module code runs, yet the status still reaches
// DllLoaded.
TEST_F(HotfixEnterpointTest, RefusesModuleFilesThePipelineDidNotInstallAsTheyAre) {
    struct Case {
        const char* name;
        bool testBuild;
        std::function<void(const std::filesystem::path&)> tamper;
        const char* error;
    };
    const Case cases[] = {
        {"no record at all", false, [](const std::filesystem::path& dir) { std::filesystem::remove(dir / Redizad::InstalledFiles::kFileName); },
         "hotfix.dll was not installed by the update pipeline"},
        {"module changed after installation", false,
         [](const std::filesystem::path& dir) {
             // One appended byte is enough to change the digest, while the record keeps the one
             // taken at installation.
             std::ofstream(dir / "hotfix.dll", std::ios::binary | std::ios::app) << "x";
         },
         "hotfix.dll has changed since the update pipeline installed it"},
        {"symbols changed, read by a test build", true,
         [](const std::filesystem::path& dir) {
             // The module file itself stays intact here. The symbols are checked because this case
             // is a test build; a release build would not read them.
             std::ofstream(dir / "hotfix.pdb", std::ios::binary | std::ios::app) << "x";
         },
         "hotfix.pdb has changed since the update pipeline installed it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartEngine();
        capture->Clear();
        HotfixCallQueue::ResetForProcessStart();
        testBuild = c.testBuild;
        Install({kNamespace, kEntry, kCalls});
        c.tamper(Persistent());
        StartHost();
        EXPECT_TRUE(capture->Contains(c.error));
        EXPECT_FALSE(capture->Contains("Run host=")) << "nothing of the module ran";
        EXPECT_EQ(HotfixCallQueue::HotfixStatus, HotfixStatusType::DllLoaded) << "start-up goes on";
        engine->Destroy(host);
        Frames(1);
    }
}

TEST_F(HotfixEnterpointTest, EmptyBytesOrAModuleWithoutEntryAreLoggedAndNothingElseHappens) {
    struct Case {
        const char* name;
        bool empty;
        const char* error;
        bool onScreenLog;  // a module that does not load is also a line of the on-screen log
    };
    const Case cases[] = {{"empty module file", true, "加载热更DLL失败", true},
                          {"no entry type", false, "has no method Hotfix.AppEnterPoint.Run", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartEngine();
        capture->Clear();
        Redizad::ScreenLogPrinter::ResetForTests();
        HotfixCallQueue::ResetForProcessStart();
        if (c.empty) {
            WriteFile("hotfix.dll", "");
            Record({{"hotfix.dll", Digest("")}});
        } else {
            Install({kNamespace, kCalls});
        }
        StartHost();
        EXPECT_TRUE(capture->Contains(c.error));
        EXPECT_EQ(Redizad::ScreenLogPrinter::logs.find(c.error) != std::string::npos, c.onScreenLog)
            << Redizad::ScreenLogPrinter::logs;
        Frames(3);
        engine->Destroy(host);
        Frames(1);
    }
}

// Both calls are made before a module exists and wait for GameInited. Raising the status runs them
// in the order they were queued: OnReview fails first and is logged with its traceback, then
// OneSignalEvent must still run.
TEST_F(HotfixEnterpointTest, QueuedCallsReachTheModuleAndAFailingOneDoesNotStopThePass) {
    Install({kNamespace, kEntry, kCalls});
    HotfixCallQueue::CallModuleMethod_P1(HotfixStatusType::GameInited, "Hotfix.SDKCalls", "OnReview", "early");
    HotfixCallQueue::CallModuleMethod_P2(HotfixStatusType::GameInited, "Hotfix.SDKCalls", "OneSignalEvent", "opened", "{}");
    StartHost();
    EXPECT_FALSE(capture->Contains("OneSignalEvent opened"));
    HotfixCallQueue::OnSetHotfixStatus(HotfixStatusType::GameInited);
    EXPECT_TRUE(capture->Contains("review broke"));
    EXPECT_TRUE(capture->Contains("stack traceback:"));
    EXPECT_TRUE(capture->Contains("OneSignalEvent opened {}"));
    // The failed call is removed as well; it is not kept for another try.
    EXPECT_TRUE(HotfixCallQueue::HotfixMethods.empty());

    // Scene events reach the module from GameInited on, with the transform.
    HotfixCallQueue::DispatchEvent("StampActive", host);
    EXPECT_TRUE(capture->Contains("Event StampActive MainHostObject"));
    HotfixEnterpoint::SetLocalizationLanguage(*host, 20015);
    EXPECT_TRUE(capture->Contains("Localise MainHostObject 20015"));
}

TEST_F(HotfixEnterpointTest, AfterDestructionTheDomainIsGoneAndCallsWaitAgain) {
    Install({kNamespace, kEntry, kCalls});
    StartHost();
    // UserReady is already far enough for calls that ask for GameInited. When the later call
    // waits, it is because the module is gone and not because of the status.
    HotfixCallQueue::OnSetHotfixStatus(HotfixStatusType::UserReady);
    engine->Destroy(host);
    Frames(1);
    EXPECT_EQ(HotfixEnterpoint::appdomain, nullptr);
    capture->Clear();
    platform::SceneObject* text = engine->CreateObject("Text");
    // With no domain left this must return quietly, and the text object simply stays as it is.
    HotfixEnterpoint::SetLocalizationLanguage(*text, 1);
    EXPECT_FALSE(capture->Contains("Localise"));
    HotfixCallQueue::CallModuleMethod_P1(HotfixStatusType::GameInited, "Hotfix.SDKCalls", "OnPayMsg", "later");
    EXPECT_TRUE(capture->Contains("IL.CallHotfixMethods Push: [HotfixStatusType curr:UserReady target:GameInited]"));
    EXPECT_EQ(HotfixCallQueue::HotfixMethods.size(), 1u);
}

// Calls made at once follow what the module replaces from the next call on; a removed method is
// reported as missing; a runtime that goes away during its own call lets that call finish.
TEST_F(HotfixEnterpointTest, CallsMadeAtOnceFollowTheModulesReplacements) {
    // Takes the place of kCalls with methods that rewrite their own table. SwapType carries Remove
    // and Drop over from the old table, or the later steps could not reach them. Remove looks up
    // Hotfix.SDKCalls when it runs, so it clears OnPayMsg in the new table.
    const Src changing{"Hotfix/SDKCalls.lua", R"lua(
Hotfix.SDKCalls = {}
function Hotfix.SDKCalls.OnPayMsg(m) Log.Info("old " .. m) end
function Hotfix.SDKCalls.Replace(_) Hotfix.SDKCalls.OnPayMsg = function(m) Log.Info("new " .. m) end end
function Hotfix.SDKCalls.SwapType(_)
    local old = Hotfix.SDKCalls
    Hotfix.SDKCalls = {OnPayMsg = function(m) Log.Info("type " .. m) end, Remove = old.Remove, Drop = old.Drop}
end
function Hotfix.SDKCalls.Remove(_) Hotfix.SDKCalls.OnPayMsg = nil end
function Hotfix.SDKCalls.Drop(_)
    Native.Drop()
    local t = {} for i = 1, 100 do t[i] = i end
    Native.Seen(#t)
end
)lua"};
    Install({kNamespace, kEntry, changing});
    StartHost();
    HotfixCallQueue::OnSetHotfixStatus(HotfixStatusType::UserReady);
    struct Step {
        const char* method;
        const char* text;
        const char* logged;  // by the call, or nullptr
    };
    const Step steps[] = {
        {"OnPayMsg", "a", "old a"},
        {"Replace", "", nullptr},
        {"OnPayMsg", "b", "new b"},
        {"SwapType", "", nullptr},
        {"OnPayMsg", "c", "type c"},
        {"Remove", "", nullptr},
        {"OnPayMsg", "d", "the module has no method Hotfix.SDKCalls.OnPayMsg taking 1 arguments; the call is dropped"},
    };
    // The steps share one running module and build on each other, so their order matters: "b" must
    // reach the replaced function, "c" the swapped table, and "d" nothing at all. A method or
    // table remembered from an earlier call would log the old text.
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.method) + " " + step.text);
        capture->Clear();
        HotfixCallQueue::CallModuleMethod_P1(HotfixStatusType::GameInited, "Hotfix.SDKCalls", step.method, step.text);
        if (step.logged) {
            EXPECT_TRUE(capture->Contains(step.logged));
        }
        // Holds for the missing method too: with a module attached, a call it cannot serve is
        // dropped and not queued.
        EXPECT_FALSE(capture->Contains("IL.CallHotfixMethods Push"));
    }

    // The module's code goes on after its runtime is gone (the host's bindings are then inert).
    ASSERT_TRUE(HotfixEnterpoint::appdomain->Domain().RegisterFunction("Native.Drop", [] {
        // The queue lets go of the module first, so that the reset below releases the last
        // reference while a Lua function of that runtime is still on the stack.
        HotfixCallQueue::DetachModule();
        HotfixEnterpoint::appdomain.reset();  // the last reference to the runtime
    }));
    int seen = 0;
    ASSERT_TRUE(HotfixEnterpoint::appdomain->Domain().RegisterFunction("Native.Seen", [&seen](int n) { seen = n; }));
    HotfixCallQueue::CallModuleMethod_P1(HotfixStatusType::GameInited, "Hotfix.SDKCalls", "Drop", "");
    // Drop went on after its runtime was released: it filled a table with 100 entries and passed
    // the length to a native function. The call in progress must therefore keep the interpreter
    // alive until it returns.
    EXPECT_EQ(seen, 100);
    EXPECT_EQ(HotfixEnterpoint::appdomain, nullptr);
    HotfixCallQueue::CallModuleMethod_P1(HotfixStatusType::GameInited, "Hotfix.SDKCalls", "OnPayMsg", "e");
    EXPECT_EQ(HotfixCallQueue::HotfixMethods.size(), 1u);  // no module: it waits
}

}  // namespace
