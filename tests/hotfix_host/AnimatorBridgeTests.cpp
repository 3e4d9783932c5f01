// The animation-state bridges driven by a real animation controller, reporting into a loaded module:
// each state entered, played through and exited reaches the module's callback once and in order,
// held back until the module is ready.
#include <string>
#include <vector>

#include "platform/engine/SceneObject.h"
#include "platform/media/Animator.h"
#include "platform/media/MediaTypes.h"
#include "shell/hotfix_host/HotfixCallQueue.h"
#include "shell/hotfix_host/StateMachineBridges.h"
#include "tests/hotfix_host/HostFixture.h"

namespace {

using namespace platform;

class AnimatorBridgeTest : public rztest::HostTest {
protected:
    // The behaviour and component types are looked up by name when the door is built, so they have
    // to be registered before a test instantiates it.
    void SetUp() override {
        HostTest::SetUp();
        media::RegisterMediaTypes();
        Redizad::RegisterStateMachineBridgeTypes();
    }
    // The module's entry does nothing; its one visible effect is the log line written by the state
    // callback, which Reports picks out.
    void StartModule() {
        Install({{"Hotfix.lua", "Hotfix = Hotfix or {}\n"},
                 {"Hotfix/SDKCalls.lua", "Hotfix.SDKCalls = {}\n"
                                         "function Hotfix.SDKCalls.OnStateMachineMessage(method, target)\n"
                                         "    Log.Info(\"bridge \" .. method .. \" \" .. target)\n"
                                         "end\n"},
                 {"Hotfix/AppEnterPoint.lua", "Hotfix.AppEnterPoint = {}\nfunction Hotfix.AppEnterPoint.Run(host, json) end\n"}});
        StartHost();
    }
    std::vector<std::string> Reports() const {
        std::vector<std::string> out;
        for (const auto& line : capture->Texts()) {
            // The module's log lines end with its stack trace.
            if (line.rfind("bridge ", 0) == 0) out.push_back(line.substr(7, line.find('\n') - 7));
        }
        return out;
    }
};

// A looping door that closes on a trigger; the closed state has both bridges.
constexpr const char* kDoor = R"({"name": "Door", "components": [{"type": "Media.Animator", "fields": {
  "parameters": [{"name": "close", "type": "trigger"}],
  "states": [
    {"name": "Open", "length": 0.5, "loop": true,
     "transitions": [{"to": "Closed", "conditions": [{"parameter": "close", "mode": "if"}]}],
     "behaviours": [{"type": "Redizad.ModuleStateMachineBehaviour", "fields": {"TargetName": "Door",
       "CallOnStateEnter": true, "CallOnStatePlayEnd": true, "CallOnStateExit": true}}]},
    {"name": "Closed", "length": 0.25,
     "behaviours": [{"type": "Redizad.ModuleStateMachineBehaviour", "fields": {"TargetName": "Shut", "CallOnStateEnter": true}},
                    {"type": "Redizad.StateMachineBehaviourMessager"},
                    {"type": "Redizad.NoSuchBehaviour"}]}]}}]})";

// Receives the calls that the Closed state's messager makes by method name on the door itself,
// with no module involved. The captured names are string literals, so the pointers stay valid.
struct Listener : Component {
    Listener() {
        for (const char* m : {"OnStateEnter", "OnStatePlayEnd", "OnStateExit"}) {
            RegisterMethod(m, [this, m](const std::string&) { got.push_back(m); });
        }
    }
    std::vector<std::string> got;
};

TEST_F(AnimatorBridgeTest, EachStateReachesTheModuleOnceAndInOrderWhenItIsReady) {
    SceneObject* door = engine->Instantiate(Json::parse(kDoor));
    ASSERT_NE(door, nullptr);
    // The unknown type is logged and skipped; the controller still loads with both states.
    EXPECT_EQ(capture->Count("unknown state behaviour type Redizad.NoSuchBehaviour"), 1);
    auto* animator = door->GetComponent<media::Animator>();
    ASSERT_NE(animator, nullptr);
    ASSERT_EQ(animator->states.size(), 2u);
    auto* listener = door->AddComponent<Listener>();

    StartModule();
    // At 60 frames a second this is 1.5 s, three times the 0.5 s length of Open.
    Frames(90);  // three loops of the open door, the module not yet ready
    EXPECT_TRUE(animator->IsInState("Open"));
    EXPECT_TRUE(Reports().empty()) << "held back until UserReady";

    Redizad::HotfixCallQueue::OnSetHotfixStatus(Redizad::HotfixStatusType::UserReady);
    // The status change alone releases the held reports, without another frame. Three loops still
    // give a single play-end.
    EXPECT_EQ(Reports(), (std::vector<std::string>{"OnStateEnter Door", "OnStatePlayEnd Door"}));

    animator->SetTrigger("close");
    // Half a second lets Closed, 0.25 s long, play through. Its module bridge has just the enter
    // flag set, so Shut reports no play-end and no exit.
    Frames(30);
    EXPECT_TRUE(animator->IsInState("Closed"));
    // Closed has no transition back, so Open is started directly; the 40 frames after it last
    // about 0.67 s, past one loop.
    animator->Play("Open");
    Frames(40);
    EXPECT_EQ(Reports(), (std::vector<std::string>{"OnStateEnter Door", "OnStatePlayEnd Door", "OnStateExit Door",
                                                   "OnStateEnter Shut", "OnStateEnter Door", "OnStatePlayEnd Door"}))
        << "play-end once per entry, again after re-entering";
    // Closed was entered, played through and left once, so the messager made three calls; Open has
    // no messager and adds none.
    EXPECT_EQ(listener->got, (std::vector<std::string>{"OnStateEnter", "OnStatePlayEnd", "OnStateExit"}));
}

}  // namespace
