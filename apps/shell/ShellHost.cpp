#include "apps/shell/ShellHost.h"

#include "apps/shell/DemoWalk.h"
#include "apps/shell/FrameTrace.h"
#include "apps/shell/HostLifecycle.h"
#include "apps/shell/StageTimeline.h"
#include "apps/shell/Watchdog.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "platform/android/FakeAppPlugin.h"
#include "platform/android/JniRuntime.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/files/FileRead.h"
#include "platform/media/Audio.h"
#include "platform/media/MediaTypes.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/UiTypes.h"
#include "platform/vendor/ScenarioServices.h"
#include "platform/vendor/Vendors.h"
#include "shell/boot/BootTypes.h"
#include "shell/boot/FirstScene.h"
#include "shell/boot/Starter.h"
#include "shell/decor/DecorTypes.h"
#include "shell/diagnostics/ScreenCapturer.h"
#include "shell/hotfix_host/HotfixEnterpoint.h"
#include "shell/hotfix_host/RefAssemblyEnterpoint.h"
#include "shell/net/NetTypes.h"
#include "shell/net/RequestRetry.h"
#include "shell/sdk/FestivalComponents.h"
#include "shell/sdk/SDKInstance.h"
#include "shell/ui/registry/UiComponentTypes.h"
#include "shell/update/RegisterUpdateTypes.h"
#include "shell/update/VersionUpdater.h"

namespace Redizad::Host {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr double kWatchdogGraceSeconds = 1.0;
constexpr double kMaxWindowEventSeconds = 24 * 3600;

// Set by SIGTERM: the app is asked to quit, and does so between two frames.
volatile std::sig_atomic_t terminateRequested = 0;
void OnTerminate(int) { terminateRequested = 1; }

// The flush matters on the watchdog's path: std::_Exit, which follows the message there, need not
// flush open streams.
void Say(const std::string& text) {
    std::fprintf(stderr, "redizad-shell: %s\n", text.c_str());
    std::fflush(stderr);
}

// A settings file the command line names, read by `parse` (FromJsonText); the default when none is
// named; nullopt, told, when it cannot be read or is refused.
template <class T, class Parse>
std::optional<T> ReadSettingsFile(const std::optional<std::filesystem::path>& file, std::uint64_t maxBytes,
                                  const char* what, T fallback, Parse parse) {
    if (!file) return fallback;
    const auto text = platform::TryReadFile(*file, maxBytes);
    auto read = text ? parse(*text) : platform::Result<T>(text.error());
    if (!read) {
        Say(std::string(what) + " " + file->string() + " is not usable: " + read.error().message);
        return std::nullopt;
    }
    return std::move(read).value();
}

std::optional<platform::DeviceProfile> ReadDevice(const HostOptions& options) {
    constexpr std::uint64_t kMaxProfileBytes = 1024 * 1024;
    return ReadSettingsFile<platform::DeviceProfile>(
        options.device, kMaxProfileBytes, "device profile", {},
        [](const std::string& t) { return platform::DeviceProfile::FromJsonText(t); });
}

std::optional<platform::ServiceScenario> ReadServices(const HostOptions& options) {
    return ReadSettingsFile<platform::ServiceScenario>(
        options.services, platform::kMaxScenarioBytes, "services scenario", platform::ServiceScenario::Default(),
        [](const std::string& t) { return platform::ServiceScenario::FromJsonText(t); });
}

// Two decimals, where std::to_string would print six: 90 becomes "90.00".
std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", s);
    return text;
}

const char* Name(ExitOn e) {
    switch (e) {
        case ExitOn::Run: return "the module's entry";
        case ExitOn::GameInited: return "GameInited";
        case ExitOn::UserReady: return "UserReady";
        case ExitOn::None: break;
    }
    return "the end";
}

// "timed out after 10.00 s waiting for UserReady, in stage "upgrade check"; upgrade check of
// http://127.0.0.1:8181/api/upgrade/check: 7 attempts failed, the last: ...".
std::string TimedOutMessage(const HostOptions& options, const StageTimeline& timeline) {
    std::string text = std::string("timed out after ") + Seconds(options.timeoutSeconds) + " s waiting for " +
                       Name(options.exitOn);
    if (const std::string stage = timeline.Current(); !stage.empty()) text += ", in stage \"" + stage + "\"";
    if (const auto failure = NetWork::RequestRetry::LatestFailure()) text += "; " + *failure;
    return text;
}

// Polled once a frame or more, so the status tests use >=: a status that moves past the asked
// stage within a single step still counts. None gives false, which keeps a run without an exit
// stage going; callers for whom None means "at once" must test it themselves.
bool Reached(ExitOn e) {
    switch (e) {
        case ExitOn::None: return false;
        case ExitOn::Run: return HotfixEnterpoint::entryCalled || RefAssemblyEnterpoint::entryCalled;
        case ExitOn::GameInited: return HotfixCallQueue::HotfixStatus >= HotfixStatusType::GameInited;
        case ExitOn::UserReady:
            // Ready, and every call queued during start-up has been delivered.
            return HotfixCallQueue::HotfixStatus >= HotfixStatusType::UserReady && HotfixCallQueue::HotfixMethods.empty();
    }
    return false;
}

// The default screenshot moment: a download is under way, or the hand-over came with nothing to fetch.
bool ScreenshotMoment() {
    const VersionUpdater* vu = VersionUpdater::Inst;
    if (!vu) return false;
    return vu->DownloadHotfixFileCount > 0 || vu->handedOver;
}

// Renders the scene anew for the picture. A failed save is reported but does not end the run or
// change its exit code.
void SaveScreenshot(platform::render::Renderer& renderer, const std::filesystem::path& file, long long frame) {
    if (const auto saved = renderer.Render().SavePng(file); saved) {
        Say("screenshot " + file.string() + " at frame " + std::to_string(frame));
    } else {
        Say("screenshot failed: " + saved.error().message);
    }
}

int RunFrames(const HostOptions& options, StageTimeline& timeline, FrameTrace* trace) {
    if (options.logFile) {
        if (!platform::Log::OpenFile(options.logFile->string(), {.rotateBytes = options.logRotateMiB << 20})) {
            Say("cannot open the log file " + options.logFile->string());
            return kExitBadArguments;
        }
        // Each line once: in the file, not again on the console (unless asked for).
        if (!options.logToConsole) platform::Log::SetConsole(false);
    }
    auto device = ReadDevice(options);
    if (!device) return kExitBadArguments;
    const auto services = ReadServices(options);
    if (!services) return kExitBadArguments;
    std::error_code ec;
    std::filesystem::create_directories(options.home, ec);

    platform::EngineOptions engineOptions;
    engineOptions.packageDir = std::filesystem::absolute(options.package);
    engineOptions.homeDir = std::filesystem::absolute(options.home);
    engineOptions.device = *device;
    // The frame loop checks the time-out between frames; a frame that never returns is caught here,
    // a second later, with the same message and exit code.
    std::optional<Watchdog> watchdog;
    if (options.timeoutSeconds > 0) {
        const auto limit = std::chrono::duration<double>(options.timeoutSeconds + kWatchdogGraceSeconds);
        watchdog.emplace(std::chrono::duration_cast<Clock::duration>(limit), [&options, &timeline] {
            Say(TimedOutMessage(options, timeline) + " (the frame loop is stuck)");
            std::_Exit(kExitTimedOut);
        });
    }
    platform::Engine engine(engineOptions);
    // The desktop stands in for the phone: the app's Android plug-in is the C++ stand-in, or with --jvm
    // the Java plug-in in a JVM of this process; the ad, push and attribution SDKs act by the services
    // scenario, the other SDKs record.
    std::optional<platform::FakeAppPlugin> plugin;
    std::unique_ptr<platform::JniRuntime> jvm;
    if (options.jvm) {
        auto started = platform::JniRuntime::Start(platform::DesktopJvmOptions({options.jvmJar}, engine.App()));
        if (!started) {
            Say("--jvm: " + started.error().message);
            return kExitNoJvm;
        }
        jvm = std::move(started).value();
        Say("Java VM started, the plug-in from " + options.jvmJar.string());
    } else {
        plugin.emplace();
    }
    platform::UseScenario(*services);
    HostLifecycle lifecycle(engine);
    std::signal(SIGTERM, OnTerminate);
    std::atomic<bool> logSeen{!options.exitOnLog};
    platform::Subscription logWatch;
    if (options.exitOnLog) {
        logWatch = platform::Log::AddSink([&logSeen, text = *options.exitOnLog](const platform::LogLine& line) {
            if (line.text.find(text) != std::string::npos) logSeen = true;
        });
    }

    platform::ui::RegisterUiTypes();
    platform::media::RegisterMediaTypes();
    RegisterBootTypes();
    RegisterUpdateTypes();
    RegisterHotfixHostTypes();
    RegisterSDKTypes();
    RegisterFestivalComponentTypes();
    RegisterUiComponentTypes();
    RegisterDecorTypes();
    RegisterNetTypes();
    platform::ui::PointerEvents::Ensure();

    std::unique_ptr<platform::render::Window> window;
    if (!options.headless) {
        auto opened = platform::render::Window::TryOpen("Redizad", engine.Screen().width, engine.Screen().height, 0.4f);
        if (opened) {
            window = std::move(opened).value();
        } else if (options.exitOn == ExitOn::None && options.timeoutSeconds <= 0) {
            // Headless, nothing would ever end the run: say so now rather than run unseen for ever.
            Say("no window (" + opened.error().message + "), and without one nothing ends this run: give "
                "--exit-on or --timeout to run headless");
            return kExitBadArguments;
        } else {
            Say("no window (" + opened.error().message + "); running headless");
        }
        // Sound only with a window; without a device the plays are only recorded.
        if (window && !platform::media::Audio::OpenOutput()) Say("no audio device; sounds are not heard");
    }
    std::unique_ptr<platform::render::Renderer> renderer;
    std::optional<DemoWalk> walk;
    if (options.walk) {
        auto loaded = DemoWalk::Load(*options.walk, options.walkShots);
        if (!loaded) {
            Say("--walk: " + loaded.error().message);
            return kExitBadArguments;
        }
        walk.emplace(std::move(loaded).value());
        walk->Listen();
        std::filesystem::create_directories(options.walkShots, ec);
    }
    bool walking = false;
    if (window || options.screenshot || options.exitScreenshot || walk) renderer = std::make_unique<platform::render::Renderer>();

    if (!BuildFirstScene(engine)) return kExitBootFailed;
    if (window) {
        // The developer's screenshot tool: its controls sit in the window's top-right corner; captures go
        // to CapturerImages/<width>x<height>/ under the working directory.
        platform::SceneObject* capturer = engine.CreateObject("ScreenCapturer");
        capturer->MarkSurviveSceneChange();
        capturer->AddComponent<ScreenCapturer>();
    }

    const auto started = Clock::now();
    auto last = started;
    std::size_t urlsSeen = 0;
    bool screenshotTaken = false;
    bool pluginMessageSent = false;
    std::size_t windowEventsDone = 0;
    std::optional<double> windowEventsBase;
    auto quit = [&](const std::string& why) {
        engine.NotifyQuit();
        Say(why);
        return options.exitOn == ExitOn::None && !options.exitOnLog ? kExitReached : kExitQuitFirst;
    };
    for (;;) {
        const auto frameStart = Clock::now();
        const double dt = std::min(0.1, std::chrono::duration<double>(frameStart - last).count());
        last = frameStart;
        engine.Step(static_cast<float>(dt));

        // The scripted window events: through the window (and its event translation) when there is
        // one, straight to the lifecycle when headless.
        std::vector<platform::render::WindowEvent> windowEvents;
        if (!windowEventsBase && (options.windowEventsFrom == ExitOn::None || Reached(options.windowEventsFrom))) {
            windowEventsBase = engine.PreciseUnscaledTime();
        }
        for (; windowEventsBase && windowEventsDone < options.windowEvents.size() &&
               *windowEventsBase + options.windowEvents[windowEventsDone].at <= engine.PreciseUnscaledTime();
             ++windowEventsDone) {
            const auto e = options.windowEvents[windowEventsDone].event;
            Say(std::string("window event ") + platform::render::WindowEventName(e));
            if (window)
                window->Inject(e);
            else
                windowEvents.push_back(e);
        }
        if (window) {
            const bool open = window->PumpEvents(engine.GetInput(), windowEvents);
            if (open) window->Present(renderer->Render());
        }
        for (const auto e : windowEvents) {
            if (e == platform::render::WindowEvent::Closed) return quit("window closed");
            lifecycle.Apply(e);
        }
        if (terminateRequested) return quit("SIGTERM: the app quits");
        for (; urlsSeen < engine.OpenedUrls().size(); ++urlsSeen) Say("open URL " + engine.OpenedUrls()[urlsSeen]);
        if (options.pluginMessage && !pluginMessageSent &&
            (options.pluginMessage->at == ExitOn::None || Reached(options.pluginMessage->at))) {
            pluginMessageSent = true;
            const PluginMessage& m = *options.pluginMessage;
            // Only the size: the text may carry a purchase token, which the log masks and the terminal must not show.
            Say("the plug-in sends " + m.method + " (" + std::to_string(m.text.size()) + " bytes) to " + m.objectName);
            if (plugin) {
                plugin->PostMessage(m.objectName, m.method, m.text);
            } else {
                try {
                    jvm->PostFromJava(m.objectName, m.method, m.text);
                } catch (const platform::JavaCallError& e) {
                    Say(std::string("the Java plug-in cannot send it: ") + e.what());
                }
            }
        }

        const auto frameEnd = Clock::now();
        const double work = std::chrono::duration<double>(frameEnd - frameStart).count();
        // The list has arrived: extraction is under way; extraction is done: the download step (the
        // plan, then the files or the bar's one-second run when there is nothing to fetch).
        if (const VersionUpdater* vu = VersionUpdater::Inst) {
            if (vu->abListArrived) timeline.Reach("extraction");
            if (vu->extractionDone) timeline.Reach("downloads");
        }
        timeline.FrameEnded(work);
        if (trace) trace->FrameEnded(engine.FrameCount(), work);
        // After the frame's figures: encoding the picture is the tool's work, not the start-up's.
        if (options.screenshot && !screenshotTaken &&
            (options.screenshotFrame >= 0 ? engine.FrameCount() >= options.screenshotFrame : ScreenshotMoment())) {
            screenshotTaken = true;
            SaveScreenshot(*renderer, *options.screenshot, engine.FrameCount());
        }

        const double elapsed = std::chrono::duration<double>(frameEnd - started).count();
        if (Starter::HasBootFailed()) {
            Say("boot failed: " + Starter::BootFailure());
            return kExitBootFailed;
        }
        const bool stageReached =
            options.exitOn == ExitOn::None ? options.exitOnLog.has_value() : Reached(options.exitOn);
        if (walking) {
            const auto status = walk->Frame(engine, renderer.get(), dt);
            if (status != DemoWalk::Status::Running) {
                engine.NotifyQuit();
                if (status == DemoWalk::Status::Failed) {
                    Say("walk failed: " + walk->Failure());
                    return kExitWalkFailed;
                }
                Say("walk done after " + std::to_string(engine.FrameCount()) + " frames, " +
                    std::to_string(walk->Shots().size()) + " pictures");
                return kExitReached;
            }
        } else if (stageReached && logSeen) {
            if (options.exitScreenshot) SaveScreenshot(*renderer, *options.exitScreenshot, engine.FrameCount());
            // The time is in the stage lines printed at exit.
            const std::string what = options.exitOn == ExitOn::None ? std::string("the awaited log line")
                                     : options.exitOnLog
                                         ? std::string(Name(options.exitOn)) + " and the awaited log line"
                                         : std::string(Name(options.exitOn));
            Say("reached " + what + " after " + std::to_string(engine.FrameCount()) + " frames");
            if (walk) {
                walking = true;
            } else {
                engine.NotifyQuit();
                return kExitReached;
            }
        }
        if (engine.QuitRequested()) return quit("the app quit itself");
        if (options.timeoutSeconds > 0 && elapsed > options.timeoutSeconds) {
            Say(TimedOutMessage(options, timeline));
            return kExitTimedOut;
        }
        // Until the next frame, operations that complete (a request, a file read) let their tasks go
        // on at once rather than a frame later.
        const auto next = frameStart + std::chrono::duration<double>(kFrameSeconds);
        engine.IdleUntil(std::chrono::time_point_cast<Clock::duration>(next));
    }
}

}  // namespace

// Splits at the first slash, then at the first equals sign after it, so the text may hold both
// signs: "A/B=c=d/e" gives A, B and "c=d/e". An empty object or method is refused ("/B=c",
// "A/=c"), an empty text is not ("A/B="). `at` keeps its default for the caller to set.
std::optional<PluginMessage> PluginMessage::Parse(const std::string& arg) {
    const auto slash = arg.find('/');
    const auto equals = arg.find('=', slash == std::string::npos ? 0 : slash);
    if (slash == std::string::npos || slash == 0 || equals == std::string::npos || equals == slash + 1) return std::nullopt;
    PluginMessage m;
    m.objectName = arg.substr(0, slash);
    m.method = arg.substr(slash + 1, equals - slash - 1);
    m.text = arg.substr(equals + 1);
    return m;
}

std::optional<ScheduledWindowEvent> ScheduledWindowEvent::Parse(const std::string& arg) {
    const auto equals = arg.find('=');
    if (equals == std::string::npos || equals == 0) return std::nullopt;
    const auto event = platform::render::WindowEventFromName(arg.substr(equals + 1));
    if (!event) return std::nullopt;
    double at = 0;
    const auto [end, ec] = std::from_chars(arg.data(), arg.data() + equals, at);
    if (ec != std::errc() || end != arg.data() + equals || !(at >= 0) || at > kMaxWindowEventSeconds)
        return std::nullopt;
    return ScheduledWindowEvent{at, *event};
}

// The timeline is kept on every run, the trace just when a file was asked for. Failing to write
// the trace is reported but leaves the exit code as it was.
int RunShell(const HostOptions& options) {
    StageTimeline timeline;
    std::optional<FrameTrace> trace;
    if (options.frameTrace) trace.emplace();
    const int code = RunFrames(options, timeline, trace ? &*trace : nullptr);
    for (const auto& line : timeline.Lines()) Say(line);
    if (trace && !trace->TryWrite(*options.frameTrace)) Say("cannot write the frame trace " + options.frameTrace->string());
    return code;
}

}  // namespace Redizad::Host
