#pragma once
// The engine: one per process (tests make one per test). It owns the scene, runs the frame loop on a
// virtual clock, resumes frame-loop tasks, and gives access to the platform facilities: preference
// store, folders, stored records and texts, device and screen, input, the thread pool, and the
// application requests (quit, open URL). Only the desktop host reads a wall clock; everything else
// receives its frame time through Step().
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Signal.h"
#include "platform/engine/Collider.h"
#include "platform/engine/Device.h"
#include "platform/engine/FrameTask.h"
#include "platform/engine/GraphicsQuality.h"
#include "platform/engine/Gui.h"
#include "platform/engine/Input.h"
#include "platform/engine/SceneObject.h"
#include "platform/http/HttpClient.h"
#include "platform/json/Json.h"

namespace platform {

class PreferenceStore;
class ThreadPool;
struct SpriteAtlas;

struct AppIdentity {
    std::string packageId = "com.redizad.desktop";
    std::string versionName = "1.0.0";
    std::string productName = "Redizad";
    int buildCode = 1;
};

struct EngineOptions {
    std::filesystem::path packageDir;  // the app package (read-only); see docs/package-layout.md
    std::filesystem::path homeDir;     // writable state: persistent data, preferences, credentials
    DeviceProfile device;
    unsigned workerThreads = 0;        // 0: one per CPU the process may run on
};

class Engine final {
public:
    explicit Engine(EngineOptions options);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine of this process. NOTE: asserts that one exists.
    static Engine& Get();
    static Engine* Current();

    // ---- Frame loop -------------------------------------------------------------------------------
    // One frame: input, fixed steps (each with the colliders' contact notices), starts, pumps, messages, frame
    // step, tasks and delayed calls, late step, GUI pass, render hooks, end-of-frame, then the sweep of
    // destroyed objects.
    void Step(float frameSeconds);
    void RunFrames(int frames, float frameSeconds = 1.0f / 60.0f);
    // Steps until `done` holds (checked after each frame) or `maxFrames` frames have run.
    bool RunUntil(const std::function<bool()>& done, int maxFrames, float frameSeconds = 1.0f / 60.0f);
    // Between frames (the host's wait for the next one): collects what the HTTP client has finished and
    // resumes the tasks whose operation (WaitFor) is done, without advancing the clock or the frame
    // (each frame does the same once more before its end-of-frame tasks). A task goes on this way at
    // most kMaxEarlyResumesPerFrame times per frame, so a loop that retries a failing request at once
    // cannot spin. True when a task went on.
    bool RunCompletedWaits();
    // Whether a task waits for an operation, i.e. whether RunCompletedWaits may have work.
    bool HasOperationWaits() const;
    // The host's wait until `deadline` (the next frame's start on the wall clock): runs completed
    // operation waits as they come (an HTTP answer at once, the others checked every
    // kCompletionCheckInterval), otherwise sleeps.
    void IdleUntil(std::chrono::steady_clock::time_point deadline);
    static constexpr int kMaxEarlyResumesPerFrame = 8;
    static constexpr std::chrono::milliseconds kCompletionCheckInterval{1};

    float Time() const { return static_cast<float>(time); }
    float DeltaTime() const { return deltaTime; }
    float UnscaledTime() const { return static_cast<float>(unscaledTime); }
    float UnscaledDeltaTime() const { return unscaledDeltaTime; }
    double RealtimeSinceStartup() const { return unscaledTime; }
    float TimeScale() const { return timeScale; }
    void SetTimeScale(float scale) { timeScale = scale < 0 ? 0 : scale; }
    long long FrameCount() const { return frameCount; }
    float FixedDeltaTime() const { return fixedDeltaTime; }
    void SetFixedDeltaTime(float seconds) { fixedDeltaTime = seconds > 0 ? seconds : fixedDeltaTime; }
    double PreciseTime() const { return time; }
    double PreciseUnscaledTime() const { return unscaledTime; }

    // ---- Scene ------------------------------------------------------------------------------------
    SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr);
    // By name among objects active in the hierarchy, or by path from a root when it contains "/".
    SceneObject* Find(std::string_view nameOrPath) const;
    // The same, inactive objects included.
    SceneObject* FindIncludingInactive(std::string_view nameOrPath) const;
    std::vector<SceneObject*> Roots() const;
    const std::string& SceneName() const { return sceneName; }
    // Marks for destruction at the end of the frame (children included).
    void Destroy(SceneObject* object);
    void Destroy(Component* component);
    // Replaces the loaded scene: every root not marked to survive is destroyed at the end of the frame.
    void LoadScene(std::string name);
    // Builds a scene object tree from its stored form (docs/bundle-format.md, "template") through the
    // component type registry. Fields are set before any component wakes. nullptr for a malformed tree;
    // levels below kMaxTemplateDepth (ResourceBundle.h) and fields that do not fit are skipped with a warning.
    SceneObject* Instantiate(const Json& tree, SceneObject* parent = nullptr);

    // ---- Facilities -------------------------------------------------------------------------------
    PreferenceStore& Preferences() { return *preferences; }
    // The process's HTTP client, polled once per frame before the frame step (and between frames by
    // RunCompletedWaits), so every completion handler runs on the main thread. ConfigureHttp replaces
    // it with new settings; it is meant for start-up, before the first request (requests in flight on
    // the old client end as Aborted).
    HttpClient& Http();
    void ConfigureHttp(HttpClientSettings settings);
    ThreadPool& Pool() { return *pool; }
    Input& GetInput() { return input; }
    ScreenState& Screen() { return screen; }
    Camera& MainCamera() { return mainCamera; }
    GraphicsQuality& Quality() { return quality; }
    // The immediate-mode GUI commands of the last GUI pass (drawn by the renderer).
    GuiPass& Gui() { return gui; }
    const DeviceProfile& Device() const { return options.device; }
    NetworkReachability Reachability() const { return reachability; }
    void SetReachability(NetworkReachability value) { reachability = value; }
    const AppIdentity& App() const { return app; }

    const std::filesystem::path& PackagePath() const { return options.packageDir; }
    const std::filesystem::path& HomePath() const { return options.homeDir; }
    std::filesystem::path StreamingAssetsPath() const { return options.packageDir / "StreamingAssets"; }
    std::filesystem::path PersistentDataPath() const { return options.homeDir / "persistent"; }
    // A stored configuration record ("cfg", "localrs") from the package; fails when missing or not JSON.
    Result<Json> LoadRecord(std::string_view name) const;
    // A stored text ("configs/xxx") from the package; nullopt when missing.
    std::optional<std::string> LoadText(std::string_view name) const;

    // ---- Application requests and notices ---------------------------------------------------------
    void RequestQuit() { quitRequested = true; }
    bool QuitRequested() const { return quitRequested; }
    void OpenURL(std::string url) { openedUrls.push_back(std::move(url)); }
    const std::vector<std::string>& OpenedUrls() const { return openedUrls; }
    // Listeners stay registered while their Subscription lives.
    Subscription AddLowMemoryListener(std::function<void()> listener);
    void NotifyLowMemory();
    void NotifyFocus(bool focused);
    void NotifyPause(bool paused);
    void NotifyQuit();

    // Called every frame before the frame step (the HTTP client's pump, message delivery).
    Subscription AddFramePump(std::function<void()> pump);
    // Called every frame after the late step (the renderer).
    Subscription AddRenderHook(std::function<void()> hook);

    // ---- Late sprite-atlas binding ----------------------------------------------------------------
    // A sprite that names an atlas nobody has loaded asks the request handlers for it by tag; a handler
    // that serves the tag calls `deliver` with the atlas (at once or later), others ignore it.
    using AtlasDelivery = std::function<void(std::shared_ptr<const SpriteAtlas>)>;
    using AtlasRequestHandler = std::function<void(const std::string& tag, const AtlasDelivery& deliver)>;
    using AtlasRegisteredHandler = std::function<void(const SpriteAtlas& atlas)>;
    Subscription AddAtlasRequestHandler(AtlasRequestHandler handler);
    Subscription AddAtlasRegisteredHandler(AtlasRegisteredHandler handler);
    // Asks every request handler for `tag`; an atlas delivered is announced to the registered handlers
    // before `deliver` receives it. A delivery made after the engine is gone is dropped.
    void RequestAtlas(const std::string& tag, AtlasDelivery deliver);

    // ---- Used by Component ------------------------------------------------------------------------
    std::uint64_t StartTask(Component& owner, FrameTask task);
    void StopTask(std::uint64_t id);
    void StopTasksOf(const Component& owner);
    void Invoke(Component& owner, const std::string& name, float delay, float repeat);
    void CancelInvoke(const Component& owner, const std::string* name);
    bool IsInvoking(const Component& owner, const std::string& name) const;

private:
    friend class SceneObject;
    friend class Component;
    struct Task {
        std::uint64_t id = 0;
        std::unique_ptr<TaskRoot> root;
    };
    struct DelayedCall {
        Handle<Component> owner;
        std::uint64_t ownerId = 0;
        std::string name;
        double at = 0;
        float repeat = 0;
        bool cancelled = false;
    };

    void RegisterComponent(Component* component);
    void RunTasks();
    // Resumes the tasks whose operation is done (see RunCompletedWaits), also from inside a frame.
    bool ResumeDoneWaits();
    void RunEndOfFrameTasks();
    void RunDelayedCalls();
    void ResumeTask(TaskRoot& root);
    void ReapTasks();
    void Sweep();
    void TearDown(SceneObject& object);
    template <class Fn> void ForEachLiveComponent(const char* hook, Fn&& fn);
    // The overlap test of the colliders and its contact notices (Contacts.cpp).
    void StepContacts();
    SceneObject* FindIn(std::string_view nameOrPath, bool includeInactive) const;

    EngineOptions options;
    AppIdentity app;
    std::unique_ptr<PreferenceStore> preferences;
    std::unique_ptr<ThreadPool> pool;
    std::unique_ptr<HttpClient> http;
    Input input;
    ScreenState screen;
    Camera mainCamera;
    GraphicsQuality quality;
    GuiPass gui;
    NetworkReachability reachability = NetworkReachability::ReachableViaLocalArea;

    double time = 0;
    double unscaledTime = 0;
    double fixedTime = 0;
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float timeScale = 1;
    float fixedDeltaTime = 0.02f;
    long long frameCount = 0;
    int wakeSuspended = 0;

    std::string sceneName = "Main";
    std::vector<std::unique_ptr<SceneObject>> roots;
    std::vector<Handle<Component>> allComponents;
    std::vector<Handle<SceneObject>> pendingObjects;
    std::vector<Handle<Component>> pendingComponents;
    std::vector<Task> tasks;
    std::uint64_t nextTaskId = 0;
    std::vector<DelayedCall> delayedCalls;
    struct Contact {
        Handle<Collider> a, b;
        bool trigger = false;
    };
    std::map<std::pair<std::uint64_t, std::uint64_t>, Contact> contacts;  // by the two colliders' ids
    Signal<> lowMemoryListeners;
    Signal<> framePumps;
    Signal<> renderHooks;
    Signal<const std::string&, const AtlasDelivery&> atlasRequestHandlers;
    Signal<const SpriteAtlas&> atlasRegisteredHandlers;
    // Expires when destruction begins: callbacks that outlive the engine (atlas deliveries) hold it weakly
    // and are dropped once it is gone.
    std::shared_ptr<Engine*> lifeToken = std::make_shared<Engine*>(this);
    bool quitRequested = false;
    std::vector<std::string> openedUrls;
    bool iteratingTasks = false;
};

}  // namespace platform
