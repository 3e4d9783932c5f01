/*
 * Runs the scene: one engine at a time owns the root objects, the frame-loop tasks, the delayed
 * calls, the HTTP client and the thread pool, and Step takes them through a frame in a fixed
 * order. Destruction has two phases: Destroy marks and queues, and Sweep at the end of Step runs
 * the closing hooks and frees, so pointers used during the frame stay valid until then. Hooks,
 * tasks and delayed calls may start or stop others while the lists are being walked, so the walks
 * go by index up to a count taken at the start and leave erasing until later. Package reading and
 * notices to listeners also live here.
 */
#include "platform/engine/Engine.h"
#include "platform/engine/SceneMessages.h"

#include <algorithm>
#include <cassert>
#include <thread>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Log.h"
#include "platform/engine/PreferenceStore.h"
#include "platform/engine/Scene3D.h"
#include "platform/files/FileRead.h"
#include "platform/threads/ThreadPool.h"

namespace platform {
namespace {

// Set first in the constructor and cleared last in the destructor, so hooks and task clocks can
// reach the engine during both.
Engine* currentEngine = nullptr;
// Tolerance for sums of frame times: adding 0.1 ten times in double gives slightly less than 1,
// and without it something due at 1.0 would slip by a frame.
constexpr double kClockEpsilon = 1e-6;

// Records, texts and the app identity of a package: small files, refused beyond this size.
constexpr std::uint64_t kMaxPackageTextBytes = 16 * 1024 * 1024;

bool Exists(const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code form does not throw; a path that cannot be examined counts as absent.
    return std::filesystem::exists(path, ec);
}

AppIdentity ReadAppIdentity(const std::filesystem::path& packageDir) {
    AppIdentity app;
    const auto path = packageDir / "app.json";
    if (!Exists(path)) return app;
    auto text = TryReadFile(path, kMaxPackageTextBytes);
    if (!text) return app;
    auto json = TryParseJson(*text);
    if (!json || !json->is_object()) {
        Log::Warning("Engine: app.json of the package is not JSON; using default app identity");
        return app;
    }
    // value() falls back to its second argument when the key is absent, so app.json may give just
    // some of the members.
    app.packageId = json->value("packageId", app.packageId);
    app.versionName = json->value("versionName", app.versionName);
    app.productName = json->value("productName", app.productName);
    app.buildCode = json->value("buildCode", app.buildCode);
    return app;
}

}  // namespace

namespace detail {
// Zero when no engine exists, so the clock can be read without one.
double TaskClockTime() { return currentEngine ? currentEngine->PreciseTime() : 0; }
double TaskClockRealTime() { return currentEngine ? currentEngine->PreciseUnscaledTime() : 0; }
long long TaskClockFrame() { return currentEngine ? currentEngine->FrameCount() : 0; }
}  // namespace detail

void FrameTask::promise_type::unhandled_exception() {
    try {
        // Rethrows the exception in flight to learn its type; that works because a coroutine calls
        // this function from inside its handler. The exception ends here, so a failing task does
        // not interrupt the frame loop.
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("FrameTask: task ended by an exception: ") + e.what());
    } catch (...) {
        Log::Error("FrameTask: task ended by an exception");
    }
}

Engine::Engine(EngineOptions opts) : options(std::move(opts)) {
    assert(currentEngine == nullptr && "one engine per process at a time");
    currentEngine = this;
    app = ReadAppIdentity(options.packageDir);
    std::error_code ec;
    // Failure is ignored through `ec`. With an empty homeDir no directory is made and the
    // preference store gets an empty path.
    if (!options.homeDir.empty()) std::filesystem::create_directories(PersistentDataPath(), ec);
    preferences = std::make_unique<PreferenceStore>(options.homeDir.empty()
                                                        ? std::filesystem::path()
                                                        : options.homeDir / "prefs.sqlite");
    pool = std::make_unique<ThreadPool>(options.workerThreads);
    screen.width = options.device.screenWidth;
    screen.height = options.device.screenHeight;
    screen.dpi = options.device.dpi;
    // A profile filled in by code may change the screen size and leave safeArea at its default, so
    // the area counts only when it is marked as given.
    screen.safeArea = options.device.safeAreaGiven
                          ? options.device.safeArea
                          : Rect{0, 0, static_cast<float>(screen.width), static_cast<float>(screen.height)};
    reachability = options.device.network;
}

Engine::~Engine() {
    // Goes first: atlas deliveries hold this token weakly and do nothing once it has expired.
    lifeToken.reset();
    http.reset();
    pool->WaitIdle();
    // The closing hooks run while the pool, the tasks and currentEngine still exist, so they can
    // use the engine.
    for (auto& root : roots) TearDown(*root);
    for (auto& t : tasks) {
        // Tasks the teardown did not reap are destroyed by hand, because clearing the list frees
        // the records but not the coroutine frames.
        if (t.root && t.root->top) t.root->top.destroy();
    }
    tasks.clear();
    roots.clear();
    pool.reset();
    currentEngine = nullptr;
}

Engine& Engine::Get() {
    assert(currentEngine && "no engine");
    return *currentEngine;
}

Engine* Engine::Current() { return currentEngine; }

HttpClient& Engine::Http() {
    // Created at first use with default settings, unless ConfigureHttp came earlier.
    if (!http) ConfigureHttp({});
    return *http;
}

void Engine::ConfigureHttp(HttpClientSettings settings) {
    if (!settings.onException) {
        settings.onException = [](std::string_view text) { Log::Error("HttpClient: " + std::string(text)); };
    }
    // Replaces the current client, so a reference obtained from Http() before this call is no
    // longer valid.
    http = std::make_unique<HttpClient>(std::move(settings));
}

// ---- Frame loop -------------------------------------------------------------------------------------

template <class Fn>
void Engine::ForEachLiveComponent(const char* hook, Fn&& fn) {
    // Components registered by a hook lie beyond `count` and wait for the next walk. The second
    // bound is needed because RegisterComponent may shorten the list meanwhile.
    const std::size_t count = allComponents.size();
    for (std::size_t i = 0; i < count && i < allComponents.size(); ++i) {
        Component* c = allComponents[i].Get();
        // Tested right before each call, since an earlier hook in the same walk may have destroyed
        // or disabled this component. The owner is asked too: destroying an object does not set
        // the flag of its components.
        if (c && !c->IsDestroyed() && !c->Owner().IsDestroyed() && c->IsActiveAndEnabled()) {
            detail::RunHook(*c, hook, [&] { fn(*c); });
        }
    }
}

void Engine::Step(float frameSeconds) {
    if (frameSeconds < 0) frameSeconds = 0;
    ++frameCount;
    unscaledDeltaTime = frameSeconds;
    // Only game time is scaled. At timeScale 0 fixed steps, waits in game seconds and delayed
    // calls with time left stand still, while real-time waits go on.
    deltaTime = frameSeconds * timeScale;
    unscaledTime += frameSeconds;
    time += deltaTime;
    input.BeginFrame();

    // Catches up in whole steps and carries the rest over. With a fixed step of 0.02 and frames of
    // 0.05, the first frame runs two steps (to 0.04) and the second three (to 0.10).
    while (fixedTime + fixedDeltaTime <= time + kClockEpsilon) {
        fixedTime += fixedDeltaTime;
        ForEachLiveComponent("OnFixedStep", [](Component& c) {
            // OnStart comes further down, so a new component gets its first fixed step in a later
            // frame at the earliest.
            if (c.started) c.OnFixedStep();
        });
        StepContacts();
    }
    ForEachLiveComponent("OnStart", [](Component& c) {
        if (!c.started && c.woken) {
            // Set before the call, so an OnStart that throws is not repeated in the next frame.
            c.started = true;
            c.OnStart();
        }
    });
    // Network results, pumps and messages come before OnFrame, which can then react to them in the
    // same frame. The test keeps an unused client from being created.
    if (http) http->Poll();
    framePumps.Raise();
    SceneMessages::Deliver(this);
    ForEachLiveComponent("OnFrame", [](Component& c) {
        if (c.started) c.OnFrame();
    });
    RunTasks();
    RunDelayedCalls();
    ForEachLiveComponent("OnLateFrame", [](Component& c) {
        if (c.started) c.OnLateFrame();
    });
    UpdateSceneVisibility(deltaTime);
    gui.Begin(input, screen.height);
    ForEachLiveComponent("OnGui", [](Component& c) {
        if (c.started) c.OnGui();
    });
    renderHooks.Raise();
    // An operation that finished during the frame lets its task go on before the frame ends.
    ResumeDoneWaits();
    RunEndOfFrameTasks();
    ForEachLiveComponent("OnEndOfFrame", [](Component& c) {
        if (c.started) c.OnEndOfFrame();
    });
    // Last, so what was destroyed during the frame stays allocated until its hooks and tasks are
    // through.
    Sweep();
}

void Engine::RunFrames(int frames, float frameSeconds) {
    for (int i = 0; i < frames; ++i) Step(frameSeconds);
}

bool Engine::RunUntil(const std::function<bool()>& done, int maxFrames, float frameSeconds) {
    // Tested before the first step too, so a condition that already holds costs no frame.
    if (done()) return true;
    for (int i = 0; i < maxFrames; ++i) {
        Step(frameSeconds);
        if (done()) return true;
    }
    return false;
}

// ---- Tasks --------------------------------------------------------------------------------------------

std::uint64_t Engine::StartTask(Component& owner, FrameTask task) {
    // 0 means no task was started; real ids begin above the counter's previous value.
    if (!task.Valid()) return 0;
    auto handle = task.Release();
    auto root = std::make_unique<TaskRoot>();
    root->top = handle;
    root->resumeAt = handle;
    root->ownerId = owner.InstanceId();
    // The root sits on the heap, so this pointer stays good when `tasks` reallocates.
    handle.promise().root = root.get();
    const std::uint64_t id = ++nextTaskId;
    TaskRoot* raw = root.get();
    // Listed before the first resume, because the task may start or stop tasks, itself included,
    // before its first wait.
    tasks.push_back(Task{id, std::move(root)});
    ResumeTask(*raw);
    return id;
}

void Engine::ResumeTask(TaskRoot& root) {
    // Cleared before resuming, so a wait the task records while running is not overwritten
    // afterwards.
    root.wait = WaitKind::None;
    root.condition = nullptr;
    // Keeps the walks from resuming the task again and ReapTasks from destroying it while its own
    // code is on the stack.
    root.running = true;
    root.resumeAt.resume();
    root.running = false;
}

void Engine::StopTask(std::uint64_t id) {
    for (auto& t : tasks) {
        // Only marked here, so a task may stop itself: ReapTasks passes over it while it runs, and
        // a later reap destroys it.
        if (t.id == id && t.root) t.root->cancelled = true;
    }
    ReapTasks();
}

void Engine::StopTasksOf(const Component& owner) {
    for (auto& t : tasks) {
        if (t.root && t.root->ownerId == owner.InstanceId()) t.root->cancelled = true;
    }
    ReapTasks();
}

void Engine::ReapTasks() {
    // A running task cannot be destroyed under its own feet; it is reaped after it suspends. While the
    // task list is being walked nothing is erased, so no task is skipped.
    if (iteratingTasks) return;
    for (auto it = tasks.begin(); it != tasks.end();) {
        TaskRoot* r = it->root.get();
        if ((r->finished || r->cancelled) && !r->running) {
            // Copied out because the erase frees `r`. The record leaves the list before the
            // coroutine frame is destroyed, so destructors of the task's locals no longer find it
            // there.
            auto top = r->top;
            r->top = {};
            it = tasks.erase(it);
            if (top) top.destroy();
        } else {
            ++it;
        }
    }
}

void Engine::RunTasks() {
    iteratingTasks = true;
    // Tasks started during the walk are left for a later one. `r` stays valid if the list grows,
    // since the roots are separate heap objects.
    const std::size_t count = tasks.size();
    for (std::size_t i = 0; i < count && i < tasks.size(); ++i) {
        TaskRoot* r = tasks[i].root.get();
        // A task whose `frame` is already the current one is not looked at before the next frame.
        if (r->finished || r->cancelled || r->running || r->frame >= frameCount) continue;
        bool ready = false;
        switch (r->wait) {
            case WaitKind::NextFrame: ready = true; break;
            case WaitKind::Seconds: ready = time + kClockEpsilon >= r->until; break;
            case WaitKind::RealSeconds: ready = unscaledTime + kClockEpsilon >= r->until; break;
            case WaitKind::Until:
            // A wait without a condition counts as fulfilled.
            case WaitKind::Done: ready = !r->condition || r->condition(); break;
            // Left alone here; RunEndOfFrameTasks takes care of the end-of-frame waits.
            case WaitKind::EndOfFrame:
            case WaitKind::None: break;
        }
        if (ready) ResumeTask(*r);
    }
    // Must be cleared first, because ReapTasks does nothing while it is set.
    iteratingTasks = false;
    ReapTasks();
}

bool Engine::HasOperationWaits() const {
    return std::any_of(tasks.begin(), tasks.end(), [](const Task& t) {
        return !t.root->finished && !t.root->cancelled && t.root->wait == WaitKind::Done;
    });
}

bool Engine::RunCompletedWaits() {
    // A resumed task that gets here would start a second walk inside the first, and the inner one
    // would clear the flag the outer one relies on.
    if (iteratingTasks) return false;  // never from inside a task
    if (http && http->ActiveCount() > 0) http->Poll();
    return ResumeDoneWaits();
}

bool Engine::ResumeDoneWaits() {
    bool resumed = false;
    iteratingTasks = true;
    const std::size_t count = tasks.size();
    for (std::size_t i = 0; i < count && i < tasks.size(); ++i) {
        TaskRoot* r = tasks[i].root.get();
        if (r->finished || r->cancelled || r->running || r->wait != WaitKind::Done) continue;
        // The allowance starts afresh in each frame. Without a cap, a task that keeps awaiting
        // operations which are already finished could go on for as long as IdleUntil calls this;
        // beyond it the task waits for RunTasks of a later frame.
        if (r->earlyResumeFrame != frameCount) {
            r->earlyResumeFrame = frameCount;
            r->earlyResumes = 0;
        }
        if (r->earlyResumes >= kMaxEarlyResumesPerFrame) continue;
        if (r->condition && !r->condition()) continue;
        ++r->earlyResumes;
        ResumeTask(*r);
        resumed = true;
    }
    iteratingTasks = false;
    ReapTasks();
    return resumed;
}

void Engine::IdleUntil(std::chrono::steady_clock::time_point deadline) {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        // Runs even when the deadline has already passed, so finished operations get one chance
        // per call.
        RunCompletedWaits();
        const auto now = Clock::now();
        if (now >= deadline) return;
        // Nothing can be resumed early, so the thread sleeps through to the deadline instead of
        // waking at intervals.
        if (!HasOperationWaits()) {
            std::this_thread::sleep_until(deadline);
            return;
        }
        // An HTTP completion ends the wait at once; other operations are looked at again shortly.
        const auto until = std::min(deadline, now + kCompletionCheckInterval);
        if (http && http->ActiveCount() > 0) {
            http->WaitForDelivery(std::chrono::duration_cast<std::chrono::microseconds>(until - now));
        } else {
            std::this_thread::sleep_until(until);
        }
    }
}

void Engine::RunEndOfFrameTasks() {
    iteratingTasks = true;
    const std::size_t count = tasks.size();
    for (std::size_t i = 0; i < count && i < tasks.size(); ++i) {
        TaskRoot* r = tasks[i].root.get();
        // Each task is visited once, so one that asks for the end of the frame again right away
        // waits for the next frame.
        if (r->finished || r->cancelled || r->running || r->wait != WaitKind::EndOfFrame) continue;
        ResumeTask(*r);
    }
    iteratingTasks = false;
    ReapTasks();
}

// ---- Delayed calls ------------------------------------------------------------------------------------

void Engine::Invoke(Component& owner, const std::string& name, float delay, float repeat) {
    // Game time, with a negative delay taken as 0. Invoked at 10 with delay 2 and repeat 0.5, the
    // method is due at 12, 12.5, 13 and so on.
    delayedCalls.push_back(DelayedCall{&owner, owner.InstanceId(), name, time + (delay > 0 ? delay : 0), repeat});
}

void Engine::CancelInvoke(const Component& owner, const std::string* name) {
    for (auto& call : delayedCalls) {
        // Only marked, because this may be called from a method that RunDelayedCalls is just
        // running; the entry is erased at the end of that walk. A null name matches the owner's
        // calls of whatever name.
        if (call.ownerId == owner.InstanceId() && (!name || call.name == *name)) call.cancelled = true;
    }
}

bool Engine::IsInvoking(const Component& owner, const std::string& name) const {
    for (const auto& call : delayedCalls) {
        if (call.ownerId == owner.InstanceId() && call.name == name && !call.cancelled) return true;
    }
    return false;
}

void Engine::RunDelayedCalls() {
    const std::size_t count = delayedCalls.size();
    for (std::size_t i = 0; i < count && i < delayedCalls.size(); ++i) {
        if (delayedCalls[i].cancelled || time + kClockEpsilon < delayedCalls[i].at) continue;
        Component* c = delayedCalls[i].owner.Get();
        // Only destruction ends a call here; a disabled component still receives it.
        if (!c || c->IsDestroyed()) {
            delayedCalls[i].cancelled = true;
            continue;
        }
        // Copied, and the entry is reached by index throughout, because the method may call Invoke
        // and make the vector reallocate.
        const std::string name = delayedCalls[i].name;
        if (delayedCalls[i].repeat > 0) {
            // Rescheduled before the call, so a CancelInvoke from within the method holds. A call
            // runs once per frame at most: due at 1.0 with repeat 0.1 and the clock at 1.35, it
            // runs once, moves to 1.1 and runs again next frame.
            delayedCalls[i].at += delayedCalls[i].repeat;
        } else {
            delayedCalls[i].cancelled = true;
        }
        if (!c->CallMethod(name)) Log::Warning("Engine: delayed call to unknown method " + name);
    }
    std::erase_if(delayedCalls, [](const DelayedCall& c) { return c.cancelled; });
}

// ---- Scene --------------------------------------------------------------------------------------------

SceneObject* Engine::CreateObject(std::string name, SceneObject* parent) {
    auto object = std::make_unique<SceneObject>(std::move(name));
    SceneObject* raw = object.get();
    // The parent, or the engine for a root, owns the object; the returned pointer is borrowed.
    if (parent) {
        raw->parent = parent;
        parent->children.push_back(std::move(object));
    } else {
        roots.push_back(std::move(object));
    }
    return raw;
}

std::vector<SceneObject*> Engine::Roots() const {
    std::vector<SceneObject*> out;
    for (const auto& r : roots) {
        if (!r->IsDestroyed()) out.push_back(r.get());
    }
    return out;
}

SceneObject* Engine::FindIn(std::string_view nameOrPath, bool includeInactive) const {
    auto visible = [&](const SceneObject* o) {
        return !o->IsDestroyed() && (includeInactive || o->ActiveInHierarchy());
    };
    if (nameOrPath.find('/') != std::string_view::npos) {
        std::string_view path = nameOrPath;
        if (!path.empty() && path.front() == '/') path.remove_prefix(1);
        const auto slash = path.find('/');
        const std::string_view first = path.substr(0, slash);
        for (const auto& r : roots) {
            // Several roots may share a name, so a failed lookup under one goes on to the next.
            // "/Canvas/Panel/Button" looks for the root "Canvas" and then "Panel/Button" below it.
            if (r->Name() != first || r->IsDestroyed()) continue;
            SceneObject* found = r->FindChild(path.substr(slash + 1));
            if (found && visible(found)) return found;
        }
        return nullptr;
    }
    // Depth first, parent before children, roots in list order; the first match wins. A match that
    // is not visible does not end the search, but a destroyed object hides its whole subtree.
    std::function<SceneObject*(SceneObject&)> search = [&](SceneObject& o) -> SceneObject* {
        if (o.IsDestroyed()) return nullptr;
        if (o.Name() == nameOrPath && visible(&o)) return &o;
        for (const auto& c : o.children) {
            if (auto* f = search(*c)) return f;
        }
        return nullptr;
    };
    for (const auto& r : roots) {
        if (auto* f = search(*r)) return f;
    }
    return nullptr;
}

SceneObject* Engine::Find(std::string_view nameOrPath) const { return FindIn(nameOrPath, false); }

SceneObject* Engine::FindIncludingInactive(std::string_view nameOrPath) const { return FindIn(nameOrPath, true); }

void Engine::Destroy(SceneObject* object) {
    if (!object || object->IsDestroyed()) return;
    // A marked component acts no more: its tasks and delayed calls end now, its hooks stop.
    std::function<void(SceneObject&)> mark = [&](SceneObject& o) {
        // The whole subtree is marked, but only its top is queued, since freeing the top frees the
        // rest with it.
        o.destroyed = true;
        for (auto& c : o.components) {
            StopTasksOf(*c);
            CancelInvoke(*c, nullptr);
        }
        for (auto& c : o.children) mark(*c);
    };
    mark(*object);
    pendingObjects.push_back(object);
}

void Engine::Destroy(Component* component) {
    if (!component || component->IsDestroyed()) return;
    component->destroyed = true;
    StopTasksOf(*component);
    CancelInvoke(*component, nullptr);
    pendingComponents.push_back(component);
}

void Engine::LoadScene(std::string name) {
    sceneName = std::move(name);
    for (auto& r : roots) {
        // Destroy leaves `roots` unchanged until Sweep, so the loop may go on. Only the flag of
        // the root itself decides.
        if (!r->SurvivesSceneChange()) Destroy(r.get());
    }
}

void Engine::RegisterComponent(Component* component) {
    // Compact the list now and then so dead handles do not pile up.
    if (allComponents.size() > 64 && allComponents.size() % 64 == 0) {
        std::erase_if(allComponents, [](const Handle<Component>& h) { return !h; });
    }
    allComponents.push_back(component);
}

// Runs the closing hooks of a subtree without freeing it. Components are disabled in a first pass,
// so siblings have had OnDisabled before the first OnDestroyed. OnDisabled goes to those with an
// unmatched OnEnabled, OnDestroyed to those once woken.
void Engine::TearDown(SceneObject& object) {
    for (auto& c : object.components) {
        if (c->enableSent) {
            c->enableSent = false;
            detail::RunHook(*c, "OnDisabled", [&] { c->OnDisabled(); });
        }
    }
    for (auto& c : object.components) {
        if (c->woken) detail::RunHook(*c, "OnDestroyed", [&] { c->OnDestroyed(); });
        StopTasksOf(*c);
        CancelInvoke(*c, nullptr);
    }
    for (auto& child : object.children) TearDown(*child);
}

void Engine::Sweep() {
    // The queue is moved out and the loop repeated, because a closing hook may destroy further
    // components.
    while (!pendingComponents.empty()) {
        auto pending = std::move(pendingComponents);
        pendingComponents.clear();
        for (auto& h : pending) {
            Component* c = h.Get();
            // Already freed, for instance together with its object in an earlier Sweep.
            if (!c) continue;
            if (c->enableSent) {
                c->enableSent = false;
                detail::RunHook(*c, "OnDisabled", [c] { c->OnDisabled(); });
            }
            if (c->woken) detail::RunHook(*c, "OnDestroyed", [c] { c->OnDestroyed(); });
            SceneObject& owner = c->Owner();
            std::erase_if(owner.components, [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
        }
    }
    while (!pendingObjects.empty()) {
        auto pending = std::move(pendingObjects);
        pendingObjects.clear();
        for (auto& h : pending) {
            SceneObject* o = h.Get();
            // Reads null when an ancestor earlier in the queue has taken this object with it.
            if (!o) continue;
            // Before the erase, so the hooks still find the object in its place in the tree.
            TearDown(*o);
            auto& siblings = o->parent ? o->parent->children : roots;
            std::erase_if(siblings, [o](const std::unique_ptr<SceneObject>& p) { return p.get() == o; });
        }
    }
    ReapTasks();
}

// ---- Package data -------------------------------------------------------------------------------------

Result<Json> Engine::LoadRecord(std::string_view name) const {
    const auto path = options.packageDir / "records" / (std::string(name) + ".json");
    if (!Exists(path)) return Error{"record file not found: " + path.string()};
    auto text = TryReadFile(path, kMaxPackageTextBytes);
    if (!text) return Error{"record " + std::string(name) + " cannot be read: " + text.error().message};
    auto json = TryParseJson(*text);
    if (!json) return Error{"record " + std::string(name) + " is not JSON: " + json.error().message};
    return json;
}

std::optional<std::string> Engine::LoadText(std::string_view name) const {
    auto path = options.packageDir / "texts" / std::string(name);
    // The name as given is tried first, then with ".txt" added: "rules" means texts/rules, or else
    // texts/rules.txt. A missing, unreadable or oversized text gives nullopt.
    if (!Exists(path)) path += ".txt";
    auto text = TryReadFile(path, kMaxPackageTextBytes);
    if (!text) return std::nullopt;
    return std::move(text).value();
}

// ---- Notices ------------------------------------------------------------------------------------------

Subscription Engine::AddLowMemoryListener(std::function<void()> listener) {
    return lowMemoryListeners.Subscribe(std::move(listener));
}

void Engine::NotifyLowMemory() { lowMemoryListeners.Raise(); }

void Engine::NotifyFocus(bool focused) {
    // Unlike the frame hooks, these notices also reach components whose OnStart has not run yet.
    ForEachLiveComponent("OnApplicationFocus", [focused](Component& c) { c.OnApplicationFocus(focused); });
}

void Engine::NotifyPause(bool paused) {
    ForEachLiveComponent("OnApplicationPause", [paused](Component& c) { c.OnApplicationPause(paused); });
}

void Engine::NotifyQuit() {
    ForEachLiveComponent("OnApplicationQuit", [](Component& c) { c.OnApplicationQuit(); });
}

Subscription Engine::AddFramePump(std::function<void()> pump) { return framePumps.Subscribe(std::move(pump)); }

Subscription Engine::AddRenderHook(std::function<void()> hook) { return renderHooks.Subscribe(std::move(hook)); }

Subscription Engine::AddAtlasRequestHandler(AtlasRequestHandler handler) {
    return atlasRequestHandlers.Subscribe(std::move(handler));
}

Subscription Engine::AddAtlasRegisteredHandler(AtlasRegisteredHandler handler) {
    return atlasRegisteredHandlers.Subscribe(std::move(handler));
}

void Engine::RequestAtlas(const std::string& tag, AtlasDelivery deliver) {
    // Shared, because the delivery function may be copied by several handlers and the copies must
    // lead to the same callback.
    auto shared = std::make_shared<AtlasDelivery>(std::move(deliver));
    AtlasDelivery announceThenDeliver = [engine = std::weak_ptr<Engine*>(lifeToken),
                                         shared](std::shared_ptr<const SpriteAtlas> atlas) {
        const auto alive = engine.lock();
        if (!alive) return;
        // Listeners hear of the atlas before the requester gets it. A null atlas is not announced
        // but is still passed on, so the requester learns of the failure.
        if (atlas) (*alive)->atlasRegisteredHandlers.Raise(*atlas);
        if (*shared) (*shared)(std::move(atlas));
    };
    atlasRequestHandlers.Raise(tag, announceThenDeliver);
}

}  // namespace platform
