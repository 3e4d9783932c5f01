/*
 * Plays animation states by hand and checks which enter, play-end and exit reports come out of the
 * two state machine bridges. The fixture attaches a recording function to the static
 * HotfixCallQueue in place of a module, so reports of ModuleStateMachineBehaviour end up in a
 * list. StateMachineBehaviourMessager is checked through a component on the animated object
 * instead. The queue is reset before and after each test because its state is shared by the whole
 * process.
 */
#include <string>
#include <vector>

#include "shell/hotfix_host/HotfixCallQueue.h"
#include "shell/hotfix_host/StateMachineBridges.h"
#include "tests/support/EngineFixture.h"

namespace {

using Redizad::HotfixCallQueue;

class StateBridgeTest : public rztest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        HotfixCallQueue::ResetForProcessStart();
        Redizad::ModuleCalls calls;
        calls.invokeStatic = [this](const std::string&, const std::string& method, const std::vector<std::string>& a) {
            // Stored as method:first:second, for example OnStateMachineMessage:OnStateEnter:Door.
            // The at() calls throw if a report has fewer than two arguments.
            reports.push_back(method + ":" + a.at(0) + ":" + a.at(1));
        };
        HotfixCallQueue::AttachModule(std::move(calls));
        // The tests read the reports right after playing, without stepping any frames, so the
        // status has to be ready beforehand.
        HotfixCallQueue::OnSetHotfixStatus(Redizad::HotfixStatusType::UserReady);
    }
    void TearDown() override {
        // The attached function captures this fixture, so it must not stay in the static queue
        // after the test.
        HotfixCallQueue::ResetForProcessStart();
        EngineTest::TearDown();
    }
    // A looping state played `loops` times per entry, entered `entries` times.
    template <class Enter, class Update, class Exit>
    static void Play(int entries, int loops, Enter enter, Update update, Exit exit) {
        for (int e = 0; e < entries; ++e) {
            enter();
            // Time counts loops, so 1.0 is the end of the first one. With loops = 3 this makes 13
            // updates, from 0 to 3.0; a quarter is exact in a float, so the last value is hit.
            for (float t = 0; t <= static_cast<float>(loops); t += 0.25f) update(t);
            exit();
        }
    }
    std::vector<std::string> reports;
};

TEST_F(StateBridgeTest, TheModuleBehaviourReportsPlayEndOncePerEntry) {
    Redizad::ModuleStateMachineBehaviour b;
    b.TargetName = "Door";
    b.CallOnStateEnter = b.CallOnStatePlayEnd = b.CallOnStateExit = true;
    // Three loops per entry pass the end several times, yet one play-end is expected. The second
    // entry must report it again.
    Play(2, 3, [&] { b.OnStateEnter(); }, [&](float t) { b.OnStateUpdate(t); }, [&] { b.OnStateExit(); });
    const std::vector<std::string> once = {"OnStateMachineMessage:OnStateEnter:Door",
                                           "OnStateMachineMessage:OnStatePlayEnd:Door",
                                           "OnStateMachineMessage:OnStateExit:Door"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(reports, twice);

    reports.clear();
    Redizad::ModuleStateMachineBehaviour quiet;
    quiet.CallOnStateEnter = quiet.CallOnStatePlayEnd = quiet.CallOnStateExit = true;
    Play(1, 2, [&] { quiet.OnStateEnter(); }, [&](float t) { quiet.OnStateUpdate(t); }, [&] { quiet.OnStateExit(); });
    EXPECT_TRUE(reports.empty()) << "an empty target reports nothing";
    EXPECT_TRUE(quiet.isCalledOnStatePlayEnd) << "but play-end is marked as done";
}

struct Listener : platform::Component {
    Listener() {
        for (const char* m : {"OnStateEnter", "OnStatePlayEnd", "OnStateExit"}) {
            // m is captured by value; it points to a string literal, which outlives the loop.
            RegisterMethod(m, [this, m](const std::string&) { got.push_back(m); });
        }
    }
    std::vector<std::string> got;
};

TEST_F(StateBridgeTest, TheMessagerSendsPlayEndOnceInItsLifetime) {
    platform::SceneObject* animated = engine->CreateObject("Animated");
    auto* listener = animated->AddComponent<Listener>();
    // One messager serves all three entries, so its play-end mark carries over from the first.
    Redizad::StateMachineBehaviourMessager m;
    Play(3, 2, [&] { m.OnStateEnter(*animated); }, [&](float t) { m.OnStateUpdate(*animated, t); },
         [&] { m.OnStateExit(*animated); });
    EXPECT_EQ(listener->got, (std::vector<std::string>{"OnStateEnter", "OnStatePlayEnd", "OnStateExit", "OnStateEnter",
                                                       "OnStateExit", "OnStateEnter", "OnStateExit"}));
    EXPECT_TRUE(reports.empty()) << "nothing goes to the module";
}

}  // namespace
