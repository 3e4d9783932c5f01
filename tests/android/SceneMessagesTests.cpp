// Messages from outside the frame loop reach scene components through the engine alone, whatever
// Java runtime is installed (none here).
#include <thread>

#include "platform/android/JavaBridge.h"
#include "platform/engine/Component.h"
#include "platform/engine/SceneMessages.h"
#include "tests/support/EngineFixture.h"

namespace {

// Shows that a message sent from another thread is only queued, and that the next frame hands it
// to the method a component registered under that name. Receiver registers its method on waking
// and keeps the texts in order, so the tests can compare what arrived and when. The queue has a
// limit, past which posts are refused.
class Receiver : public platform::Component {
public:
    void OnWake() override {
        RegisterMethod("OnReceiveMessage", [this](const std::string& text) { got.push_back(text); });
    }
    std::vector<std::string> got;
};

class SceneMessagesTest : public rztest::EngineTest {};

TEST_F(SceneMessagesTest, TheEngineDeliversEveryFrameInPostingOrder) {
    ASSERT_EQ(platform::JavaBridge::Runtime(), nullptr);
    auto* receiver = engine->CreateObject("MainHostObject")->AddComponent<Receiver>();
    std::thread sender([] {
        for (int i = 0; i < 3; ++i) platform::JavaBridge::SendMessage("MainHostObject", "OnReceiveMessage", std::to_string(i));
    });
    // Once the sender has ended, all three messages are posted, so an empty `got` means they are
    // waiting for a frame.
    sender.join();
    EXPECT_TRUE(receiver->got.empty());
    Frames(1);
    EXPECT_EQ(receiver->got, (std::vector<std::string>{"0", "1", "2"}));
    // Neither message can be delivered; the frame reports each one and carries on.
    platform::JavaBridge::SendMessage("Nobody", "OnReceiveMessage", "x");
    platform::JavaBridge::SendMessage("MainHostObject", "OnOther", "y");
    Frames(1);
    EXPECT_TRUE(capture->Contains("SendMessage: object Nobody not found!"));
    EXPECT_TRUE(capture->Contains("SendMessage: MainHostObject has no receiver for OnOther!"));
}

TEST_F(SceneMessagesTest, AFullQueueDropsTheRestWithOneWarning) {
    auto* receiver = engine->CreateObject("MainHostObject")->AddComponent<Receiver>();
    for (std::size_t i = 0; i < platform::SceneMessages::kMaxPending; ++i) {
        EXPECT_TRUE(platform::SceneMessages::Post("MainHostObject", "OnReceiveMessage", "m"));
    }
    EXPECT_FALSE(platform::SceneMessages::Post("MainHostObject", "OnReceiveMessage", "over"));
    EXPECT_FALSE(platform::SceneMessages::Post("MainHostObject", "OnReceiveMessage", "over"));
    Frames(1);
    EXPECT_EQ(receiver->got.size(), platform::SceneMessages::kMaxPending);
    int warnings = 0;
    // Each matching line adds 1, so two refused posts must still give a single warning.
    for (const auto& line : capture->Lines()) warnings += line.text.find("dropping the rest") != std::string::npos;
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(capture->Contains("SendMessage: 2 messages dropped in all"));
    // The frame emptied the queue, so there is room again.
    EXPECT_TRUE(platform::SceneMessages::Post("MainHostObject", "OnReceiveMessage", "again"));
}

}  // namespace
