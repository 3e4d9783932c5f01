/*
 * Drives HotfixCallQueue through state changes and checks which calls reach the module, which
 * wait, and which lines are logged. FakeModule attaches itself as the module and records
 * deliveries, while its log capture supplies the queue's lines. The scenario table is played step
 * by step through RunStep; the later tests cover what a delivered method can do to the queue from
 * inside: throw, detach the module, make new calls or report another state. The queue is static
 * and shared by the tests, so each case builds its own FakeModule, which resets the queue before
 * and after.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "shell/hotfix_host/HotfixCallQueue.h"

namespace {

using Redizad::HotfixCallQueue;
using Redizad::HotfixStatusType;
using S = HotfixStatusType;

constexpr const char* kStartDashes =
    "] ----------------------------------------------------------------------------------------------";

// The dashes constant begins with the closing bracket, so StartLine("GameInited") gives
// "IL.CallHotfixMethods Start: [GameInited] ---...".
std::string StartLine(const char* state) { return std::string("IL.CallHotfixMethods Start: [") + state + kStartDashes; }

// A stand-in module: records every delivery as "Type.Method(a,b)" and runs an optional hook per method.
class FakeModule {
public:
    // The reset drops the state, the queued calls and the module of an earlier case; the scenario
    // that starts without a module depends on that. The console is silenced because the log is
    // read from the capture.
    FakeModule() {
        HotfixCallQueue::ResetForProcessStart();
        platform::Log::SetConsole(false);
    }
    // The attached callbacks hold a pointer to this object, so the queue has to let go of them
    // before the members they write to are destroyed.
    ~FakeModule() {
        HotfixCallQueue::ResetForProcessStart();
        platform::Log::SetConsole(true);
    }
    // Can be called again after a detach: deliveries and hooks belong to the fake, not to the
    // attachment, so the record simply goes on.
    void Attach() {
        Redizad::ModuleCalls calls;
        calls.invokeStatic = [this](const std::string& type, const std::string& method,
                                    const std::vector<std::string>& args) {
            std::string joined;
            for (const auto& a : args) joined += (joined.empty() ? "" : ",") + a;
            // Recorded before the hook runs, so a method whose hook throws still counts as
            // received, and a delivery made from inside a hook is listed after the one that caused
            // it.
            delivered.push_back(type + "." + method + "(" + joined + ")");
            // Hooks are looked up by method name alone; the type plays no part.
            if (auto it = hooks.find(method); it != hooks.end()) it->second();
        };
        // Events are recorded by name without their scene object, and they run no hook.
        calls.invokeSceneEvent = [this](const std::string& name, platform::SceneObject*) {
            delivered.push_back("Event(" + name + ")");
        };
        HotfixCallQueue::AttachModule(std::move(calls));
    }
    // The queue's own log lines, in order.
    std::vector<std::string> QueueLines() const {
        std::vector<std::string> out;
        for (const auto& t : capture.Texts()) {
            // Keeps texts that begin with the prefix, not those that merely contain it, so other
            // log output cannot upset the exact comparisons.
            if (t.rfind("IL.CallHotfixMethods", 0) == 0) out.push_back(t);
        }
        return out;
    }

    platform::LogCapture capture;
    std::vector<std::string> delivered;
    std::map<std::string, std::function<void()>> hooks;
};

// One step of a scenario: a call with 1-3 texts, a state report, a scene event, attaching the module.
struct Step {
    enum Kind { Call, Status, Event, Attach } kind;
    S state = S::DllNull;
    const char* method = "";
    std::vector<std::string> args;
};
Step Call(S target, const char* method, std::vector<std::string> args) { return {Step::Call, target, method, args}; }
Step Status(S s) { return {Step::Status, s, "", {}}; }
Step Event(const char* name) { return {Step::Event, S::DllNull, name, {}}; }
Step AttachModule() { return {Step::Attach, S::DllNull, "", {}}; }

void RunStep(const Step& s) {
    const std::string c = "Hotfix.SDKCalls";
    switch (s.kind) {
    case Step::Call:
        // The number of texts picks the entry point. A Call step with none or with more than three
        // would do nothing and report nothing, so scenarios must give one to three.
        if (s.args.size() == 1) HotfixCallQueue::CallModuleMethod_P1(s.state, c, s.method, s.args[0]);
        if (s.args.size() == 2) HotfixCallQueue::CallModuleMethod_P2(s.state, c, s.method, s.args[0], s.args[1]);
        if (s.args.size() == 3)
            HotfixCallQueue::CallModuleMethod_P3(s.state, c, s.method, s.args[0], s.args[1], s.args[2]);
        break;
    case Step::Status: HotfixCallQueue::OnSetHotfixStatus(s.state); break;
    case Step::Event: HotfixCallQueue::DispatchEvent(s.method, nullptr); break;
    case Step::Attach: break;  // handled by the test, it needs the fake
    }
}

struct Scenario {
    const char* name;
    // When false, the scenario has no module until an AttachModule() step.
    bool attachedAtStart;
    std::vector<Step> steps;
    std::vector<std::string> log;        // the queue's lines, exactly and in order
    std::vector<std::string> delivered;  // what the module received, in order
    std::size_t leftQueued;
};

// The rule behind the table: with a module attached, a call goes out at once if the current state
// has reached its target, otherwise it is queued with a Push line. Each report writes a Start line
// and then delivers the eligible entries in queue order, leaving the others in place. Events are
// never queued: "Early" and the first "StampActive" come before GameInited and are lost, and so is
// "Late" after the fall back to DllLoaded, which leaves one delivery. Attaching a module delivers
// nothing by itself; the waiting OnPayMsg goes out with the report after it.
const Scenario kScenarios[] = {
    {"a call made while loading waits for GameInited and names both states",
     true,
     {Status(S::DllLoading), Call(S::GameInited, "OnPayMsg", {"pay1"}), Status(S::GameInited)},
     {StartLine("DllLoading"),
      "IL.CallHotfixMethods Push: [HotfixStatusType curr:DllLoading target:GameInited] [Hotfix.SDKCalls] [OnPayMsg] [pay1]",
      StartLine("GameInited"), "IL.CallHotfixMethods Call: [GameInited] [OnPayMsg] [pay1]"},
     {"Hotfix.SDKCalls.OnPayMsg(pay1)"},
     0},
    {"GameInited, UserReady, GameInited: a GameInited report delivers the first and the third",
     true,
     {Status(S::DllLoaded), Call(S::GameInited, "OneSignalEvent", {"opened", "{}"}),
      Call(S::UserReady, "OnAdClose", {"succ", "0.5", "exact"}), Call(S::GameInited, "OnReview", {"r"}),
      Status(S::GameInited), Status(S::UserReady)},
     {StartLine("DllLoaded"),
      "IL.CallHotfixMethods Push: [HotfixStatusType curr:DllLoaded target:GameInited] [Hotfix.SDKCalls] [OneSignalEvent] [opened {}]",
      "IL.CallHotfixMethods Push: [HotfixStatusType curr:DllLoaded target:UserReady] [Hotfix.SDKCalls] [OnAdClose] [succ 0.5 exact]",
      "IL.CallHotfixMethods Push: [HotfixStatusType curr:DllLoaded target:GameInited] [Hotfix.SDKCalls] [OnReview] [r]",
      StartLine("GameInited"), "IL.CallHotfixMethods Call: [GameInited] [OneSignalEvent] [opened {}]",
      "IL.CallHotfixMethods Call: [GameInited] [OnReview] [r]", StartLine("UserReady"),
      "IL.CallHotfixMethods Call: [UserReady] [OnAdClose] [succ 0.5 exact]"},
     {"Hotfix.SDKCalls.OneSignalEvent(opened,{})", "Hotfix.SDKCalls.OnReview(r)",
      "Hotfix.SDKCalls.OnAdClose(succ,0.5,exact)"},
     0},
    {"a jump to UserReady releases every target in one pass, in queue order",
     true,
     {Status(S::DllLoaded), Call(S::UserReady, "OnAdShow", {"ad"}), Call(S::Logined, "OnAFConversionData", {"ok", "d"}),
      Call(S::GameInited, "OnPayMsg", {"p"}), Status(S::UserReady)},
     {StartLine("DllLoaded"),
      "IL.CallHotfixMethods Push: [HotfixStatusType curr:DllLoaded target:UserReady] [Hotfix.SDKCalls] [OnAdShow] [ad]",
      "IL.CallHotfixMethods Push: [HotfixStatusType curr:DllLoaded target:Logined] [Hotfix.SDKCalls] [OnAFConversionData] [ok d]",
      "IL.CallHotfixMethods Push: [HotfixStatusType curr:DllLoaded target:GameInited] [Hotfix.SDKCalls] [OnPayMsg] [p]",
      StartLine("UserReady"), "IL.CallHotfixMethods Call: [UserReady] [OnAdShow] [ad]",
      "IL.CallHotfixMethods Call: [Logined] [OnAFConversionData] [ok d]",
      "IL.CallHotfixMethods Call: [GameInited] [OnPayMsg] [p]"},
     {"Hotfix.SDKCalls.OnAdShow(ad)", "Hotfix.SDKCalls.OnAFConversionData(ok,d)", "Hotfix.SDKCalls.OnPayMsg(p)"},
     0},
    {"in state UserReady every call is delivered at once and nothing is logged",
     true,
     {Status(S::UserReady), Call(S::UserReady, "OnAdRevenued", {"1.5", "estimated"}),
      Call(S::GameInited, "OnReceiveMessage", {"m"}), Call(S::Logined, "OnAFConversionData", {"a", "b"})},
     {StartLine("UserReady")},
     {"Hotfix.SDKCalls.OnAdRevenued(1.5,estimated)", "Hotfix.SDKCalls.OnReceiveMessage(m)",
      "Hotfix.SDKCalls.OnAFConversionData(a,b)"},
     0},
    {"scene events are dropped before GameInited and delivered at once from then on, never logged",
     true,
     {Event("Early"), Status(S::DllLoaded), Event("StampActive"), Status(S::GameInited), Event("StampActive"),
      Status(S::DllLoaded), Event("Late")},
     {StartLine("DllLoaded"), StartLine("GameInited"), StartLine("DllLoaded")},
     {"Event(StampActive)"},
     0},
    {"DllLoading and DllLoaded deliver nothing but still write the Start line, also with an empty queue",
     true,
     {Status(S::DllLoading), Call(S::GameInited, "OnPayMsg", {"p"}), Status(S::DllLoaded), Status(S::DllLoaded)},
     {StartLine("DllLoading"),
      "IL.CallHotfixMethods Push: [HotfixStatusType curr:DllLoading target:GameInited] [Hotfix.SDKCalls] [OnPayMsg] [p]",
      StartLine("DllLoaded"), StartLine("DllLoaded")},
     {},
     1},
    {"without a module every call waits whatever the state, and a pass delivers nothing",
     false,
     {Status(S::UserReady), Call(S::GameInited, "OnPayMsg", {"p"}), Event("StampActive"), Status(S::UserReady),
      AttachModule(), Status(S::UserReady)},
     {StartLine("UserReady"),
      "IL.CallHotfixMethods Push: [HotfixStatusType curr:UserReady target:GameInited] [Hotfix.SDKCalls] [OnPayMsg] [p]",
      StartLine("UserReady"), StartLine("UserReady"), "IL.CallHotfixMethods Call: [GameInited] [OnPayMsg] [p]"},
     {"Hotfix.SDKCalls.OnPayMsg(p)"},
     0},
    {"a lower state makes calls for higher states wait again",
     true,
     {Status(S::UserReady), Status(S::GameInited), Call(S::Logined, "OnAFConversionData", {"s", "d"}),
      Call(S::GameInited, "OnReview", {"now"})},
     {StartLine("UserReady"), StartLine("GameInited"),
      "IL.CallHotfixMethods Push: [HotfixStatusType curr:GameInited target:Logined] [Hotfix.SDKCalls] [OnAFConversionData] [s d]"},
     {"Hotfix.SDKCalls.OnReview(now)"},
     1},
};

TEST(HotfixCallQueue, GatesAndReleasesCallsAsTheStateChanges) {
    for (const auto& sc : kScenarios) {
        SCOPED_TRACE(sc.name);
        // Built inside the loop, so each scenario starts from a reset queue and an empty capture.
        FakeModule module;
        if (sc.attachedAtStart) module.Attach();
        for (const auto& step : sc.steps) {
            if (step.kind == Step::Attach) {
                module.Attach();
            } else {
                RunStep(step);
            }
        }
        // Whole lists are compared, so an extra, missing or reordered line fails just as a wrong
        // one does.
        EXPECT_EQ(module.QueueLines(), sc.log);
        EXPECT_EQ(module.delivered, sc.delivered);
        EXPECT_EQ(HotfixCallQueue::HotfixMethods.size(), sc.leftQueued);
        // Must be empty once a pass is over, even where calls are still waiting in HotfixMethods.
        EXPECT_TRUE(HotfixCallQueue::ClearHotfixMethods.empty());
    }
}

TEST(HotfixCallQueue, AMethodThatThrowsCountsAsDeliveredAndThePassGoesOn) {
    FakeModule module;
    module.Attach();
    module.hooks["Boom"] = [] { throw std::runtime_error("module failed"); };
    // No state has been reported since the reset, so both calls are queued and the first report
    // delivers them in one pass.
    HotfixCallQueue::CallModuleMethod_P1(S::GameInited, "Hotfix.SDKCalls", "Boom", "1");
    HotfixCallQueue::CallModuleMethod_P1(S::GameInited, "Hotfix.SDKCalls", "After", "2");
    HotfixCallQueue::OnSetHotfixStatus(S::GameInited);
    // The second report shows that Boom is not tried again: its entry left the queue although it
    // threw.
    HotfixCallQueue::OnSetHotfixStatus(S::GameInited);
    EXPECT_EQ(module.delivered, (std::vector<std::string>{"Hotfix.SDKCalls.Boom(1)", "Hotfix.SDKCalls.After(2)"}));
    EXPECT_TRUE(HotfixCallQueue::HotfixMethods.empty());
    EXPECT_TRUE(module.capture.Contains("module failed"));
}

TEST(HotfixCallQueue, AHostDestroyedDuringAPassLeavesTheRestQueued) {
    FakeModule module;
    module.Attach();
    // The module goes away while its own method is running, so the pass has to check for a module
    // again before the next entry instead of relying on the check at its start.
    module.hooks["First"] = [] { HotfixCallQueue::DetachModule(); };
    HotfixCallQueue::CallModuleMethod_P1(S::GameInited, "Hotfix.SDKCalls", "First", "1");
    HotfixCallQueue::CallModuleMethod_P1(S::GameInited, "Hotfix.SDKCalls", "Second", "2");
    HotfixCallQueue::OnSetHotfixStatus(S::GameInited);
    EXPECT_EQ(module.delivered, std::vector<std::string>{"Hotfix.SDKCalls.First(1)"});
    // An assertion that ends the test, because the next line reads the first element.
    ASSERT_EQ(HotfixCallQueue::HotfixMethods.size(), 1u);
    EXPECT_EQ(HotfixCallQueue::HotfixMethods[0]->Method, "Second");
    // A new host delivers it with the next state change.
    module.hooks.clear();
    module.Attach();
    // The state is GameInited already; repeating the same report is enough to start a new pass.
    HotfixCallQueue::OnSetHotfixStatus(S::GameInited);
    EXPECT_EQ(module.delivered.back(), "Hotfix.SDKCalls.Second(2)");
    EXPECT_TRUE(HotfixCallQueue::HotfixMethods.empty());
}

// Covers the direct path, where a call is delivered without being queued. The callback detaches
// the module that owns it, so the queue must keep the callable alive until it returns.
TEST(HotfixCallQueue, AModuleDetachedByItsOwnAtOnceCallFinishesThatCall) {
    FakeModule module;
    const std::string kept(64, 'k');  // state of the seam itself, read after the detach
    std::string readAfter;
    Redizad::ModuleCalls calls;
    // The string is captured by value and so lives inside the callable; the result is captured by
    // reference and outlives it. If the detach destroyed the running callable, the copy after it
    // would read a dead string.
    calls.invokeStatic = [kept, &readAfter](const std::string&, const std::string&, const std::vector<std::string>&) {
        HotfixCallQueue::DetachModule();
        readAfter = kept;
    };
    HotfixCallQueue::AttachModule(std::move(calls));
    // UserReady is past the target GameInited, so the next call is delivered at once and not from
    // a pass.
    HotfixCallQueue::OnSetHotfixStatus(S::UserReady);
    HotfixCallQueue::CallModuleMethod_P1(S::GameInited, "Hotfix.SDKCalls", "Quit", "1");
    EXPECT_EQ(readAfter, kept);
    EXPECT_FALSE(HotfixCallQueue::HasModule());
    // The state would still allow this call; the missing module alone makes it wait.
    HotfixCallQueue::CallModuleMethod_P1(S::GameInited, "Hotfix.SDKCalls", "Later", "2");
    EXPECT_EQ(HotfixCallQueue::HotfixMethods.size(), 1u);  // no module: it waits
}

// What a delivered method does while the GameInited pass runs, and what the module then receives.
struct Reentry {
    const char* name;
    std::function<void()> insideFirst;  // run while "First" is being delivered
    std::vector<std::string> delivered;
    std::vector<std::string> extraLog;  // queue lines after the GameInited pass's own
    std::size_t leftQueued;
};

// Each case starts with First (GameInited), Waiting (UserReady) and Second (GameInited) in the
// queue and acts while First is being delivered. The pass must still deliver Second, whatever
// First has added or reported.
TEST(HotfixCallQueue, CallsAndReportsFromInsideAPassDoNotDisturbIt) {
    const std::string c = "Hotfix.SDKCalls";
    // Waiting accounts for one leftover in each case that does not reach UserReady. The counts are
    // therefore 1 for the joined call, 2 with Later, 0 after the UserReady pass, and 2 with Held.
    const Reentry cases[] = {
        {"an eligible call joins the pass after the older eligible entries, without a Push line",
         [c] { HotfixCallQueue::CallModuleMethod_P1(S::GameInited, c, "Joined", "j"); },
         {"Hotfix.SDKCalls.First(1)", "Hotfix.SDKCalls.Second(2)", "Hotfix.SDKCalls.Joined(j)"},
         {"IL.CallHotfixMethods Call: [GameInited] [Joined] [j]"},
         1},
        {"a call for a higher state is queued as usual and keeps waiting",
         [c] { HotfixCallQueue::CallModuleMethod_P1(S::Logined, c, "Later", "l"); },
         {"Hotfix.SDKCalls.First(1)", "Hotfix.SDKCalls.Second(2)"},
         {"IL.CallHotfixMethods Push: [HotfixStatusType curr:GameInited target:Logined] [Hotfix.SDKCalls] [Later] [l]"},
         2},
        {"a report of UserReady runs its own pass after this one has ended",
         [c] {
             // The new state counts at once, but its Start line and its pass are held back until
             // the running pass ends. Ready is already eligible under the new state, so it gets no
             // Push line; it still goes through the queue and comes out after the older Waiting.
             HotfixCallQueue::OnSetHotfixStatus(S::UserReady);
             HotfixCallQueue::CallModuleMethod_P1(S::UserReady, c, "Ready", "r");
         },
         {"Hotfix.SDKCalls.First(1)", "Hotfix.SDKCalls.Second(2)", "Hotfix.SDKCalls.Waiting(w)",
          "Hotfix.SDKCalls.Ready(r)"},
         {StartLine("UserReady"), "IL.CallHotfixMethods Call: [UserReady] [Waiting] [w]",
          "IL.CallHotfixMethods Call: [UserReady] [Ready] [r]"},
         0},
        {"a lower state reported mid-pass: the pass ends as begun, a new GameInited call waits",
         [c] {
             // The running pass keeps the state it began with, so Second is still delivered, while
             // new calls are judged by the lowered state. That is why the Push line of Held
             // already says curr:DllLoaded although the Start line for DllLoaded comes later.
             HotfixCallQueue::OnSetHotfixStatus(S::DllLoaded);
             HotfixCallQueue::CallModuleMethod_P1(S::GameInited, c, "Held", "h");
         },
         {"Hotfix.SDKCalls.First(1)", "Hotfix.SDKCalls.Second(2)"},
         {"IL.CallHotfixMethods Push: [HotfixStatusType curr:DllLoaded target:GameInited] [Hotfix.SDKCalls] [Held] [h]",
          StartLine("DllLoaded")},
         2},
    };
    for (const auto& rc : cases) {
        SCOPED_TRACE(rc.name);
        FakeModule module;
        module.Attach();
        HotfixCallQueue::OnSetHotfixStatus(S::DllLoaded);
        HotfixCallQueue::CallModuleMethod_P1(S::GameInited, c, "First", "1");
        HotfixCallQueue::CallModuleMethod_P1(S::UserReady, c, "Waiting", "w");
        HotfixCallQueue::CallModuleMethod_P1(S::GameInited, c, "Second", "2");
        module.hooks["First"] = rc.insideFirst;
        // Drops the Start line for DllLoaded and the three Push lines of the setup, so the log
        // begins with the GameInited pass.
        module.capture.Clear();
        HotfixCallQueue::OnSetHotfixStatus(S::GameInited);

        EXPECT_EQ(module.delivered, rc.delivered);
        std::vector<std::string> log = module.QueueLines();
        // The pass's own lines come first, except for lines written from inside "First".
        std::vector<std::string> own = {StartLine("GameInited"), "IL.CallHotfixMethods Call: [GameInited] [First] [1]",
                                        "IL.CallHotfixMethods Call: [GameInited] [Second] [2]"};
        std::vector<std::string> rest;
        for (const auto& line : log) {
            // What is left after removing the pass's own lines is what the case added, still in
            // order.
            if (std::find(own.begin(), own.end(), line) == own.end()) rest.push_back(line);
        }
        // The comparison stops after the Start line and the call of First, because a Push written
        // from inside First lands before the line for Second. With Later the log reads Start, Call
        // First, Push Later, Call Second.
        EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 2),
                  std::vector<std::string>(own.begin(), own.begin() + 2));
        EXPECT_EQ(rest, rc.extraLog);
        EXPECT_EQ(HotfixCallQueue::HotfixMethods.size(), rc.leftQueued);
        EXPECT_TRUE(HotfixCallQueue::ClearHotfixMethods.empty());
        // Nothing is ever delivered twice: a further pass at the same state adds nothing.
        const auto before = module.delivered;
        // Reports whatever state the case ended in: GameInited for the first two, then UserReady,
        // then DllLoaded.
        HotfixCallQueue::OnSetHotfixStatus(HotfixCallQueue::HotfixStatus);
        for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(module.delivered[i], before[i]);
        // At DllLoaded neither Waiting nor Held has reached its target, so the number of
        // deliveries must not change either.
        if (HotfixCallQueue::HotfixStatus == S::DllLoaded) {
            EXPECT_EQ(module.delivered.size(), before.size());
        }
    }
}

}  // namespace
