// The desktop host's lifecycle: window events become the engine's focus, pause and low-memory notices,
// and through them the SDK layer's pause step.
#include "apps/shell/HostLifecycle.h"

#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "tests/sdk/SDKFixture.h"

namespace {

using platform::render::WindowEvent;
using Redizad::Host::HostLifecycle;

// Writes down every notice a component hears, in order.
class Listener final : public platform::Component {
public:
    static constexpr const char* kTypeName = "Tests.LifecycleListener";
    void OnApplicationFocus(bool focused) override { heard.push_back(focused ? "focus" : "unfocus"); }
    void OnApplicationPause(bool paused) override { heard.push_back(paused ? "pause" : "resume"); }
    std::vector<std::string> heard;
};

class HostLifecycleTest : public rztest::SDKTest {};

TEST_F(HostLifecycleTest, WindowEventsBecomeOnePauseAndOneResumePerChange) {
    using E = WindowEvent;
    struct Case {
        const char* name;
        std::vector<E> events;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"focus lost and back", {E::FocusLost, E::FocusGained}, {"unfocus", "pause", "resume", "focus"}},
        {"minimised and restored", {E::Minimized, E::Restored}, {"pause", "resume"}},
        // Minimising takes the focus too: the app pauses once and resumes once both are back.
        {"minimised with the focus",
         {E::FocusLost, E::Minimized, E::Restored, E::FocusGained},
         {"unfocus", "pause", "resume", "focus"}},
        {"restored, still without focus", {E::FocusLost, E::Minimized, E::Restored}, {"unfocus", "pause"}},
        {"repeats change nothing", {E::FocusGained, E::Restored, E::FocusLost, E::FocusLost}, {"unfocus", "pause"}},
        {"low memory and close are no pause", {E::LowMemory, E::Closed}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* listener = engine->CreateObject(c.name)->AddComponent<Listener>();
        Frames(1);
        HostLifecycle lifecycle(*engine);
        for (const auto e : c.events) lifecycle.Apply(e);
        EXPECT_EQ(listener->heard, c.heard);
        engine->Destroy(&listener->Owner());
        Frames(1);
    }
}

TEST_F(HostLifecycleTest, EachPauseReachesTheSdkLayerAndLowMemoryTheListeners) {
    auto* sdk = AddOrchestrator();
    (void)sdk;
    Frames(10);
    plugin->ClearCalls();
    int lowMemory = 0;
    auto subscription = engine->AddLowMemoryListener([&lowMemory] { ++lowMemory; });
    HostLifecycle lifecycle(*engine);

    lifecycle.Apply(WindowEvent::Minimized);
    EXPECT_TRUE(lifecycle.Paused());
    // The Forter pause step: action 14 on every move to the background, nothing on return.
    ASSERT_EQ(plugin->CountOf("ForterTrackAction"), 1);
    EXPECT_EQ(std::get<int>(plugin->CallsTo("ForterTrackAction")[0].args.at(1)), 14);
    lifecycle.Apply(WindowEvent::Restored);
    EXPECT_FALSE(lifecycle.Paused());
    EXPECT_EQ(plugin->CountOf("ForterTrackAction"), 1);
    // The Facebook resume step: the SDK was never started (no settings), so the resume starts it.
    EXPECT_EQ(vendors->social.CountOf("InitDefault"), 1);
    lifecycle.Apply(WindowEvent::FocusLost);
    EXPECT_EQ(plugin->CountOf("ForterTrackAction"), 2);

    lifecycle.Apply(WindowEvent::LowMemory);
    EXPECT_EQ(lowMemory, 1);
    EXPECT_TRUE(capture->Contains("Host: application paused"));
    EXPECT_TRUE(capture->Contains("Host: application resumed"));
}

}  // namespace
