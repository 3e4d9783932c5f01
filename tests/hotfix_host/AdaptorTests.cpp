// The module-side adaptors, driven from Lua: a module installed through the real host runs each
// scenario from its entry and reports through Log.Info; the test steps the frame loop and reads the log.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Collider.h"
#include "shell/hotfix_host/CertificateHandlerAdapter.h"
#include "shell/hotfix_host/RediZadEventDispatcher.h"
#include "shell/net/WebRequestAnalyzer.h"
#include "tests/hotfix_host/HostFixture.h"

namespace {

using Src = platform::interp::ModuleSource;

// StartHost has run the module's entry by the time it returns, which is why several tests read the
// log straight after RunModule without stepping a frame. Whatever a later step needs is stored in
// the Hotfix table, because locals of the body end with the entry function.
class AdaptorTest : public rztest::HostTest {
protected:
    // Installs a module whose entry runs `body` (with `host` and `json` in scope) after `classes`.
    void RunModule(const std::string& classes, const std::string& body) {
        // The body is pasted as statements between the function header and its end. The newlines
        // around it keep a trailing Lua comment in the body from swallowing that end.
        Install({{"Hotfix.lua", "Hotfix = Hotfix or {}\n" + classes},
                 {"Hotfix/AppEnterPoint.lua",
                  "Hotfix.AppEnterPoint = {}\nfunction Hotfix.AppEnterPoint.Run(host, json)\n" + body + "\nend\n"}});
        StartHost();
    }
    int Count(const std::string& fragment) const { return capture->Count(fragment); }
};

// The count starts at 0 and OnWake raises it, so the number printed by a later hook tells how many
// wakes came before it: "start count=1" means exactly one. Derived has no hooks of its own and
// falls through to Counter, which makes it a subclass for the exact-class look-ups.
const char* kCounter = R"lua(
Hotfix.Counter = { count = 0, label = "default" }
function Hotfix.Counter:OnWake()
    Log.Info("wake count=" .. self.count .. " label=" .. self.label .. " linked=" .. tostring(self.component ~= nil and self.sceneObject ~= nil))
    self.count = self.count + 1
end
function Hotfix.Counter:OnStart() Log.Info("start count=" .. self.count) end
function Hotfix.Counter:OnFrame() Log.Info("frame") end
function Hotfix.Counter:OnApplicationQuit() Log.Info("quit hook") end
function Hotfix.Counter:OnApplicationPause(paused) Log.Info("pause " .. tostring(paused)) end
Hotfix.Derived = setmetatable({}, { __index = Hotfix.Counter })
Hotfix.Derived.__index = Hotfix.Derived
)lua";

TEST_F(AdaptorTest, AModuleComponentWakesOnceRightAfterAttachmentWithDefaultFields) {
    RunModule(kCounter, R"lua(
        local obj = SceneObject.Create("Thing")
        local c = obj:AddComponent(Hotfix.Counter)
        Log.Info("added count=" .. c.count)
        Hotfix.kept = c
    )lua");
    Frames(5);
    engine->NotifyPause(true);
    EXPECT_EQ(Count("pause true"), 1) << "hook arguments are passed on";
    EXPECT_EQ(Count("wake count=0 label=default linked=true"), 1);
    EXPECT_EQ(Count("wake count="), 1) << "the engine's own wake before attachment forwards nothing";
    // The wake runs inside AddComponent, so the caller already sees the raised count when the call
    // returns.
    EXPECT_LT(capture->IndexOf("wake count=0"), capture->IndexOf("added count=1"));
    EXPECT_EQ(Count("start count=1"), 1);
    // The newline marks the end of the logged text, since a stack trace follows it. Four of five
    // frames are enough, which leaves open whether the first frame step shares a frame with the
    // start.
    EXPECT_GE(Count("frame\n"), 4);
}

TEST_F(AdaptorTest, TheGuiPassAndContactsReachTheModuleWithTheOtherCollider) {
    using platform::Collider;
    // Gives the object no position, so the placed colliders share the default one and overlap as
    // soon as they are enabled.
    auto place = [&](const char* name, bool trigger, Collider::Dimension dimension) {
        auto* object = engine->CreateObject(name);
        auto* c = object->AddComponent<Collider>();
        c->isTrigger = trigger;
        c->dimension = dimension;
        c->SetEnabled(false);  // contacts begin once the module component is there
        return c;
    };
    std::vector<Collider*> colliders = {place("Player", false, Collider::Dimension::Two),
                                        place("Coin", true, Collider::Dimension::Two),
                                        place("Wall", false, Collider::Dimension::Two),
                                        place("Cube", false, Collider::Dimension::Three),
                                        place("Ghost", true, Collider::Dimension::Three)};
    // The player needs a collider in both dimensions: the two-dimensional one meets Coin and Wall,
    // this one meets Cube and Ghost.
    auto* player3d = colliders[0]->Owner().AddComponent<Collider>();
    player3d->dimension = Collider::Dimension::Three;
    player3d->SetEnabled(false);
    // Joins the list so that the enabling loop below reaches it too.
    colliders.push_back(player3d);
    RunModule(R"lua(
Hotfix.Touchy = {}
function Hotfix.Touchy:OnGui() self.guis = (self.guis or 0) + 1 end
function Hotfix.Touchy:OnTriggerEnter2D(other) Log.Info("trigger2d enter " .. other.sceneObject.name) end
function Hotfix.Touchy:OnTriggerExit2D(other) Log.Info("trigger2d exit " .. other.sceneObject.name) end
function Hotfix.Touchy:OnCollisionEnter2D(c) Log.Info("collision2d enter " .. c.sceneObject.name) end
function Hotfix.Touchy:OnTriggerEnter(other) Log.Info("trigger3d enter " .. other.sceneObject.name) end
function Hotfix.Touchy:OnCollisionEnter(c) Log.Info("collision3d enter " .. c.sceneObject.name) end
function Hotfix.Touchy:OnFrame() if self.guis then Log.Info("guis " .. self.guis) end end
)lua",
              R"lua(Hotfix.touchy = SceneObject.Find("Player"):AddComponent(Hotfix.Touchy))lua");
    for (auto* c : colliders) c->SetEnabled(true);
    Frames(3);
    // The other collider's isTrigger picks the hook: Wall is solid and arrives as a collision,
    // Coin is a trigger and arrives as a trigger entry. The same split holds for Cube and Ghost.
    EXPECT_EQ(Count("collision2d enter Wall"), 1);
    EXPECT_EQ(Count("trigger2d enter Coin"), 1);
    EXPECT_EQ(Count("collision3d enter Cube"), 1);
    EXPECT_EQ(Count("trigger3d enter Ghost"), 1);
    // Index 1 is Coin. Ten units along x take it out of the player's reach, which ends the contact
    // and must give one exit without a second entry.
    colliders[1]->Owner().localPosition = {10, 0, 0};
    Frames(3);
    EXPECT_EQ(Count("trigger2d exit Coin"), 1);
    EXPECT_EQ(Count("trigger2d enter Coin"), 1) << "enter once per contact";
    // OnFrame logs this text only after OnGui has set the field, so a single such line proves that
    // the pass arrived.
    EXPECT_TRUE(capture->Contains("guis ")) << "the GUI pass is forwarded";
}

// Two components of one class sit on the same object, and asking by class table or by name must
// give the one added first; rawequal demands the very same Lua object. An object holding just a
// Derived must not answer for Counter.
TEST_F(AdaptorTest, GetComponentFindsTheFirstOfExactlyThatClass) {
    // The script adds a native component by its type name, so the types have to be registered
    // before the module's entry runs.
    Redizad::RegisterHotfixHostTypes();
    RunModule(kCounter, R"lua(
        local obj = SceneObject.Create("Pair")
        local first = obj:AddComponent(Hotfix.Counter)
        local second = obj:AddComponent("Hotfix.Counter")
        first.label = "first"; second.label = "second"
        Log.Info("got=" .. obj:GetComponent(Hotfix.Counter).label .. " same=" .. tostring(rawequal(obj:GetComponent("Hotfix.Counter"), first)))
        local other = SceneObject.Create("Other")
        other:AddComponent(Hotfix.Derived)
        Log.Info("base match=" .. tostring(other:GetComponent(Hotfix.Counter)) .. " own=" .. tostring(other:GetComponent(Hotfix.Derived) ~= nil))
        local n = obj:AddComponent("Redizad.EventDispatcherOnEnable")
        Log.Info("native=" .. n.typeName .. " found=" .. tostring(obj:GetComponent("Redizad.EventDispatcherOnEnable") == n) ..
            " missing=" .. tostring(obj:GetComponent("Redizad.HotfixEnterpoint")))
        obj:Destroy()
        Hotfix.dead = obj
    )lua");
    EXPECT_TRUE(capture->Contains("got=first same=true"));
    // The host's own look-up on MainHostObject: exact class only.
    auto rt = Redizad::HotfixEnterpoint::appdomain;
    ASSERT_TRUE(rt);
    auto counter = rt->Domain().FindType("Hotfix.Counter");
    ASSERT_TRUE(counter);
    auto* hostComponent = host->GetComponent<Redizad::HotfixEnterpoint>();
    // The Counters made by the script sit on other objects, so the host object has none until the
    // next step adds one.
    EXPECT_EQ(hostComponent->FindModuleComponent(*counter), nullptr);
    auto added = Redizad::ComponentAdapter::AddModuleComponent(*rt, *host, *counter);
    auto* found = hostComponent->FindModuleComponent(*counter);
    ASSERT_NE(found, nullptr);
    // The adapter found must wrap the same module instance that the add returned, not a second one
    // of the same class.
    EXPECT_TRUE(found->instance.SameAs(*added.AsRef()));
    EXPECT_EQ(found->ToString(), "Hotfix.Counter");
    EXPECT_TRUE(capture->Contains("base match=nil own=true"));
    EXPECT_TRUE(capture->Contains("native=Redizad.EventDispatcherOnEnable found=true missing=nil"));
}

TEST_F(AdaptorTest, AfterTheQuitHookTheFrameStepOnlyLogsTheFlag) {
    RunModule(kCounter, "SceneObject.Create('Quitter'):AddComponent(Hotfix.Counter)");
    Frames(2);
    engine->NotifyQuit();
    // Discards the lines of the two frames already run, so the zero and the three below speak for
    // the frames after the quit alone.
    capture->Clear();
    Frames(3);
    EXPECT_EQ(Count("frame\n"), 0) << "the module's frame step is never called again";
    EXPECT_EQ(Count("willApplicationQuit=True"), 3) << "one line per frame";
}

// The coroutine chains four waits: game time, the next frame, a condition, and inside the
// condition a delayed Invoke. DoInvoke is defined after the Invoke that names it, so the name has
// to be looked up when the delay ends. The closing error checks that a failure in a resumed
// coroutine reaches the log.
TEST_F(AdaptorTest, ACoroutineWaitsOneSecondOfGameTime) {
    RunModule(kCounter, R"lua(
        local c = SceneObject.Create("Timer"):AddComponent(Hotfix.Counter)
        c.component:StartCoroutine(function()
            Log.Info("co begin")
            coroutine.yield(Wait.Seconds(1))
            Log.Info("co after 1s")
            Async.Await(Wait.NextFrame())
            Log.Info("co next frame")
            local ready = false
            c.component:Invoke("DoInvoke", 0.25)
            Hotfix.Counter.DoInvoke = function(self) ready = true end
            Async.Await(Wait.Until(function() return ready end))
            Log.Info("co until")
            error("co broke")
        end)
    )lua");
    // At 60 frames a second this is 1.5 s, while the waits need about 1.27 s: one second, one
    // frame and a quarter second.
    Frames(90);
    const int begin = Find("co begin");
    const int after = Find("co after 1s");
    const int next = Find("co next frame");
    const int until = Find("co until");
    // A missing line gives a negative index, so these checks must stop the test before the values
    // index into timed.
    ASSERT_GE(begin, 0);
    ASSERT_GE(after, 0);
    ASSERT_GE(next, 0);
    ASSERT_GE(until, 0);
    // The small tolerance absorbs rounding in the summed frame times.
    EXPECT_GE(timed[after].time - timed[begin].time, 1.0 - 1e-6);
    EXPECT_LT(timed[after].time - timed[begin].time, 1.0 + 1.0 / 60 + 1e-6) << "the first frame at or past 1 s";
    EXPECT_EQ(timed[next].frame, timed[after].frame + 1);
    // Measured from "co next frame", because the Invoke is issued right after that line is logged.
    EXPECT_GE(timed[until].time - timed[next].time, 0.25 - 1e-6);
    EXPECT_TRUE(capture->Contains("co broke")) << "a failing coroutine is logged";
}

// The entry queues Bad and then Good, and afterwards sends a second Bad immediately under pcall.
// The queued pair waits for the frame step, so the immediate error is seen first.
TEST_F(AdaptorTest, AModuleListenerThatRaisesEndsTheFramesDelivery) {
    RunModule("", R"lua(
        local hub = Redizad.RediZadEventDispatcher.Instance()
        hub:AddEventListener("Bad", function(e) error("listener broke") end)
        hub:AddEventListener("Good", function(e) Log.Info("good " .. e.datas.n) end)
        hub:DispatchEvent(Redizad.RediZadBaseEvent.New("Bad", {}))
        hub:DispatchEvent(Redizad.RediZadBaseEvent.New("Good", { n = 1 }))
        local ok = pcall(function() hub:DispatchEventImmediately(Redizad.RediZadBaseEvent.New("Bad", {})) end)
        Log.Info("immediate raised=" .. tostring(not ok))
    )lua");
    auto* hub = Redizad::RediZadEventDispatcher::Instance();
    EXPECT_TRUE(capture->Contains("immediate raised=true")) << "DispatchEventImmediately passes the error on";
    // The immediate Bad raised the same text; clearing leaves just what the frame's delivery logs.
    capture->Clear();
    Frames(1);
    EXPECT_TRUE(capture->Contains("listener broke"));
    EXPECT_FALSE(capture->Contains("good 1")) << "the event behind the failing one waits";
    // The failing event has left the queue and is not retried: of Bad and Good, one remains, and
    // the next frame delivers it.
    EXPECT_EQ(hub->QueuedCount(), 1u);
    Frames(1);
    EXPECT_TRUE(capture->Contains("good 1"));
    // Drops the listeners, which hold module functions, before the test ends.
    hub->clearEvent();
}

// Lua functions are handed to native code as callbacks in three places: a listener for a native
// event type, a listener for a queued module event, and the information callback of a web request
// record.
TEST_F(AdaptorTest, AModuleFunctionBecomesANativeCallbackAndIsRemovedByIdentity) {
    RunModule("", R"lua(
        local hub = Redizad.RediZadEventDispatcher.Instance()
        local function onAd(e) Log.Info("ad listener type=" .. e.type .. " data=" .. e.adDataStr) end
        hub:AddEventListener("ADSuccessEvent", onAd)
        hub:AddEventListener("Gone", onAd)
        hub:RemoveEventListener("Gone", onAd)
        hub:AddEventListener("Win", function(e) Log.Info("win score=" .. e.datas.score) end)
        hub:DispatchEvent(Redizad.RediZadBaseEvent.New("Win", { score = 42 }))
        Redizad.NetWork.WebRequestAnalyzer.Add("login", 5, 5, function() return "info from module" end)
    )lua");
    auto* hub = Redizad::RediZadEventDispatcher::Instance();
    EXPECT_TRUE(hub->DispatchEventImmediately(std::make_shared<Redizad::ADSuccessEvent>("ad-77")));
    EXPECT_TRUE(capture->Contains("ad listener type=ADSuccessEvent data=ad-77"));
    // False means that nobody listened. The script added and removed onAd under this name, so
    // removal has to recognise the same Lua function although it was converted for native use.
    EXPECT_FALSE(hub->DispatchEventImmediately(std::make_shared<Redizad::RediZadBaseEvent>("Gone")));
    Frames(1);
    EXPECT_TRUE(capture->Contains("win score=42"));
    // Dropping the converted callbacks releases the module functions they held.
    const int pinned = Redizad::HotfixEnterpoint::appdomain->Domain().PinnedCount();
    hub->clearEvent();
    EXPECT_LE(Redizad::HotfixEnterpoint::appdomain->Domain().PinnedCount(), pinned - 2);
    const auto& records = Redizad::NetWork::WebRequestAnalyzer::Records();
    ASSERT_FALSE(records.empty());
    ASSERT_TRUE(records.back().GetOverTimeInfo);
    EXPECT_EQ(records.back().GetOverTimeInfo(), "info from module");
    // The record holds a callback into this module's Lua state, so it is removed before the test
    // ends.
    Redizad::NetWork::WebRequestAnalyzer::ResetForTests();
}

TEST_F(AdaptorTest, LogRedirectValueTypesJsonAndNullReferences) {
    RunModule("", R"lua(
        Log.Info("hello")
        Log.Warning(nil)
        local v = Vector3(1, 2, 3) + Vector3(1, 1, 1)
        Log.Info("v=" .. tostring(v == Vector3(2, 3, 4)) .. " q=" .. tostring(Quaternion.identity * Vector3(1, 0, 0) == Vector3(1, 0, 0)))
        local start = Json.Decode(json)
        Log.Info("json game01=" .. start.game01 .. " fixedurl=" .. start.fixedurl .. " back=" .. Json.Encode({ a = 1, b = { true, "x" } }))
        Log.Info("ips=" .. Redizad.ClientIPs.IPv4v6() .. " ready=" .. Redizad.HotfixStatusType.UserReady)
        local gone = SceneObject.Create("Gone")
        gone:Destroy()
        Hotfix.gone = gone
    )lua");
    Frames(1);
    EXPECT_TRUE(capture->Contains("hello\nstack traceback:"));
    // Lua words a stack entry differently depending on how it can name the function, so one of
    // three forms is enough.
    EXPECT_TRUE(capture->Contains("in function 'Hotfix.AppEnterPoint.Run'") ||
                capture->Contains("in field 'Run'") || capture->Contains("in function <"));
    bool emptyLine = false;
    for (const auto& l : capture->Lines()) {
        // rfind from position 0 matches at the start alone, so the trace must follow directly with
        // no text before it.
        if (l.level == platform::LogLevel::Warning && l.text.rfind("\nstack traceback:", 0) == 0) emptyLine = true;
    }
    EXPECT_TRUE(emptyLine) << "nil logs as an empty text";
    EXPECT_TRUE(capture->Contains("v=true q=true"));
    // The script adds only " ready=" after the addresses, so the comma is the whole result of
    // IPv4v6 here. UserReady reaches Lua as the number 5.
    EXPECT_TRUE(capture->Contains("ips=, ready=5"));
    // Lua does not define the order of table keys, so this exact text relies on Encode writing a
    // before b.
    EXPECT_TRUE(capture->Contains("json game01=0 fixedurl=http://127.0.0.1:9/gs back={\"a\":1,\"b\":[true,\"x\"]}"));

    // A destroyed scene object: add/get component raise a null-reference error in the module.
    auto m = Redizad::HotfixEnterpoint::appdomain;
    ASSERT_TRUE(m);
    // Lua's own load compiles the text into a function. The first Invoke gives back that function,
    // and the second one runs it; a syntax error would leave no function to run.
    auto load = m->Domain().GetValue("load").AsRef();
    ASSERT_TRUE(load);
    auto chunk = m->Domain().Invoke(*load, {platform::interp::Value(
        "local ok, e = pcall(function() return Hotfix.gone:AddComponent('Hotfix.Nothing') end) "
        "Log.Info('add ok=' .. tostring(ok) .. ' ' .. tostring(e)) "
        "ok, e = pcall(function() return Hotfix.gone:GetComponent('X') end) Log.Info('get ok=' .. tostring(ok))")});
    ASSERT_TRUE(chunk && chunk->AsRef());
    ASSERT_TRUE(m->Domain().Invoke(*chunk->AsRef(), {}));
    EXPECT_TRUE(capture->Contains("add ok=false")) ;
    // The class named in the call does not exist either, so this shows that the destroyed object
    // is what gets reported, not the unknown class.
    EXPECT_TRUE(capture->Contains("NullReferenceException"));
    EXPECT_TRUE(capture->Contains("get ok=false"));
}

}  // namespace

namespace {

TEST_F(AdaptorTest, ACertificateCheckOfTheModuleIsAskedAndMayOnlyAnswerForItself) {
    RunModule(R"lua(
Hotfix.Pinning = {}
function Hotfix.Pinning:ValidateCertificate(bytes)
    Log.Info("asked with " .. #bytes .. " bytes")
    return bytes == "trusted"
end
Hotfix.Broken = {}
function Hotfix.Broken:ValidateCertificate(bytes) error("pinning broke") end
Hotfix.Plain = {}
)lua", "");
    auto rt = Redizad::HotfixEnterpoint::appdomain;
    ASSERT_TRUE(rt);
    // Finds the class, creates an instance through the Lua-side helper and wraps it in the native
    // adaptor. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    auto make = [&](const char* cls) {
        auto type = rt->Domain().FindType(cls);
        EXPECT_TRUE(type);
        auto object = rt->Helper("new", {platform::interp::Value(*type)}).AsRef();
        EXPECT_TRUE(object);
        return Redizad::CertificateHandlerAdapter::Adaptor(rt, *object);
    };
    // Gives a view, not a copy, so the string has to outlive the call; that is why the inputs are
    // named locals.
    auto bytes = [](const std::string& s) { return std::as_bytes(std::span<const char>(s.data(), s.size())); };
    const std::string trusted = "trusted", other = "other";
    auto pinning = make("Hotfix.Pinning");
    EXPECT_TRUE(pinning.ValidateCertificate(bytes(trusted)));
    EXPECT_FALSE(pinning.ValidateCertificate(bytes(other)));
    // "trusted" has 7 bytes and "other" has 5, so one match means that the first call asked the
    // module exactly once.
    EXPECT_EQ(capture->Count("asked with 7 bytes"), 1);
    // The Lua error must not escape the adaptor: it becomes a refusal and a log line.
    EXPECT_FALSE(make("Hotfix.Broken").ValidateCertificate(bytes(trusted))) << "a failing check refuses";
    EXPECT_TRUE(capture->Contains("pinning broke"));
    // Without its own check the base one runs: "trusted" is not a DER certificate.
    EXPECT_FALSE(make("Hotfix.Plain").ValidateCertificate(bytes(trusted)));
    EXPECT_EQ(make("Hotfix.Plain").ToString(), "CertificateHandler");
}

}  // namespace
