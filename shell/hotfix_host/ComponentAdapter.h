#pragma once
// Lets a module class act as a scene component. ComponentAdapter::Adaptor is a real component that
// holds the module object (`instance`) and forwards the engine's hooks to the module methods of the
// same names ("OnWake", "OnStart", "OnEnabled", "OnDisabled", "OnFrame", "OnFixedStep", "OnDestroyed",
// "OnApplicationFocus"(focused), "OnApplicationPause"(paused), "OnApplicationQuit", "OnGui",
// "OnTriggerEnter"(other), "OnCollisionEnter"(collision), "OnTriggerEnter2D"(other),
// "OnTriggerExit2D"(other), "OnCollisionEnter2D"(collision), "DoInvoke"). The other collider and a
// collision both arrive as the other collider's Component handle (its sceneObject is the other object).
// Each hook is looked up once (a missing one is remembered and never called); nothing is forwarded
// while `instance` is none. Module errors are logged with the module's stack trace. A component whose
// hooks run past the module's call time limit kMaxTimeoutsInARow times in a row is disabled for good
// (one error names it): it gets no hook, delayed call or coroutine step again, and the game goes on.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Collider.h"
#include "platform/engine/Component.h"
#include "shell/hotfix_host/ModuleRuntime.h"

namespace Redizad {

class ComponentAdapter final {
public:
    class Adaptor final : public platform::Component {
    public:
        Adaptor();

        interp::Ref instance;            // the module object; none until attached
        interp::Ref moduleType;          // its class
        std::string moduleTypeName;      // the class's dotted full name
        std::weak_ptr<ModuleRuntime> appdomain;
        bool willApplicationQuit = false;

        // Runs the module's wake-up hook; the add-component path calls it once, right after attaching.
        void RunWakeUp();
        // The module object's own text form when its class defines one, else the class's full name.
        std::string ToString();

        void OnWake() override;
        void OnStart() override;
        void OnEnabled() override;
        void OnDisabled() override;
        // NOTE: once the application is quitting the module's frame step is no longer called; each
        // frame logs "willApplicationQuit=True" instead.
        void OnFrame() override;
        void OnFixedStep() override;
        void OnDestroyed() override;
        void OnApplicationFocus(bool focused) override;
        void OnApplicationPause(bool paused) override;
        void OnApplicationQuit() override;
        void OnGui() override;
        void OnTriggerEnter(platform::Collider& other) override;
        void OnCollisionEnter(const platform::Collision& collision) override;
        void OnTriggerEnter2D(platform::Collider& other) override;
        void OnTriggerExit2D(platform::Collider& other) override;
        void OnCollisionEnter2D(const platform::Collision& collision) override;

        static constexpr int kHookCount = 17;
        // Hook calls in a row ended by the call time limit that disable the component.
        static constexpr int kMaxTimeoutsInARow = 3;
        // True once the component was disabled for running past the time limit.
        bool IsCutOff() const { return cutOff; }

    private:
        enum Hook {
            Wake, Start, Enabled, Disabled, Frame, FixedStep, Destroyed, Focus, Pause, Quit, DoInvoke,
            Gui, TriggerEnter, CollisionEnter, TriggerEnter2D, TriggerExit2D, CollisionEnter2D, kHooks
        };
        struct Cached {
            bool looked = false;
            std::optional<interp::Ref> method;
        };
        void Forward(Hook hook, std::vector<interp::Value> args = {});
        // Counts a hook call that the time limit ended; the last of a row disables the component.
        void CountTimeout(Hook hook);

        static_assert(kHooks == kHookCount);
        std::array<Cached, kHooks> hooks{};
        bool wakeForwarded = false;
        int timeoutsInARow = 0;
        bool cutOff = false;
    };

    // Adds a module component of class `type` to `object`: creates the module object without running a
    // constructor, attaches an Adaptor, links the two (module fields `component` and `sceneObject`),
    // then runs the wake-up hook once. Returns the module object (nil when the helpers are missing).
    static interp::Value AddModuleComponent(ModuleRuntime& runtime, platform::SceneObject& object,
                                            const interp::Ref& type);
    // The module object of the first Adaptor on `object` whose module class is exactly `type`
    // (a derived class does not match); nil when none.
    static interp::Value GetModuleComponent(ModuleRuntime& runtime, const platform::SceneObject& object,
                                            const interp::Ref& type);
    // The first Adaptor on `object` whose module class is exactly `type`, or nullptr.
    static Adaptor* FindAdaptor(ModuleRuntime& runtime, const platform::SceneObject& object, const interp::Ref& type);
};

}  // namespace Redizad
