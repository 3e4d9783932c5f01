/*
 * Runs the boot as a chain of frame-loop tasks: process-wide services first, then the
 * configuration, then unpacking the start-up bundles on the thread pool, and last loading the two
 * start-up objects. The unpacking worker and the frame loop meet in one atomic count; the loop
 * goes on once it is 0, so a failure's reason must be written before that. An early upgrade check
 * runs alongside the unpacking and leaves its answer in static state. Errors that end the boot are
 * recorded by Fail, but the calling task has to return by itself. Engine callbacks reach the
 * component through a handle that may be empty.
 */
#include "shell/boot/Starter.h"

#include <climits>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <locale>
#include <map>

#include "platform/archive/ZipReader.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/PreferenceStore.h"
#include "platform/engine/ResourceBundle.h"
#include "platform/engine/SceneObject.h"
#include "platform/files/AtomicFile.h"
#include "platform/http/HttpClient.h"
#include "platform/threads/ThreadPool.h"
#include "platform/ui/Graphic.h"
#include "shell/boot/AppConfig.h"
#include "shell/boot/BuildSettings.h"
#include "shell/boot/BundleOffset.h"
#include "shell/boot/LocalAppConfig.h"
#include "shell/boot/LocalFileRequest.h"
#include "shell/boot/SafeFileName.h"
#include "shell/boot/SDKSettingsSource.h"
#include "shell/boot/Utils.h"
#include "shell/diagnostics/FPSTool.h"
#include "shell/diagnostics/ReporterManager.h"
#include "shell/hotfix_host/HotfixEnterpoint.h"
#include "shell/sdk/SDKAppSettings.h"
#include "shell/sdk/SDKInstance.h"
#include "shell/sdk/SDKKeyValues.h"
#include "shell/net/AppWebSocket.h"
#include "shell/net/ClientIPs.h"
#include "shell/net/WebClient.h"
#include "shell/update/BriefText.h"
#include "shell/update/HttpRequest.h"
#include "shell/update/LaunchHealth.h"
#include "shell/update/PoolWork.h"
#include "shell/update/UpgradeResponse.h"
#include "shell/update/ReleaseTrust.h"
#include "shell/update/VersionUpdater.h"

namespace Redizad {
namespace {

using platform::Log;

// The start-up bundles as they are stored in "abs0.zip".
bool IsStartupEntry(const std::string& name) {
    // Any part of the name may match, and letter case counts: "vu_spriteatlasversionupdater.ab"
    // already matches through "versionupdater", while "VersionUpdater.ab" matches nothing.
    return name.find("buttonsoundplayer") != std::string::npos || name.find("versionupdater") != std::string::npos ||
           name.find("vu_spriteatlasversionupdater") != std::string::npos;
}

// The unpacking worker (thread pool). Always ends with the count at 0 or less, whatever the archive;
// when it ends early it leaves the reason in unZipProblem first.
void UnzipWorker(std::shared_ptr<const std::string> buffer, bool forceUnzip, std::filesystem::path persistent,
                 std::string archive) {
    // The count starts at the number of start-up bundles. Each one handled takes off 1, and
    // UnZipAssetsBundles waits on the frame loop until none is left.
    auto& count = Starter::waitUnZipCount;
    std::map<std::string, std::string> missing;  // start-up bundle -> why it is not unpacked
    // The keys have the form of the archive's entry names, lower case with ".ab", so the find and
    // erase below can use an entry's name directly.
    for (const auto& name : Starter::needDecompressObjects) missing[LowerAscii(name) + ".ab"] = "not in the archive";
    bool writeFailed = false;
    // Ends an incomplete run. The problem text is written before the count is set to 0, because
    // that store releases the waiting task, which may then read the text. With the count already
    // at 0 there is nothing to report and nobody waiting.
    auto finish = [&](const std::string& problem) {
        if (count.load() > 0) {
            std::string what;
            for (const auto& [name, why] : missing) what += (what.empty() ? "" : ", ") + name + " (" + why + ")";
            Starter::unZipProblem =
                archive + " " + problem + (what.empty() ? "" : "; start-up bundles not unpacked: " + what);
            Log::Error("Starter: " + Starter::unZipProblem + "; boot goes on with the bundles that exist");
            count.store(0);
        }
    };
    if (count.load() <= 0) return;
    auto reader = platform::ZipReader::TryOpenMemory(*buffer);
    if (!reader) {
        missing.clear();  // all of them, for the one reason given
        finish("is not a readable archive (" + reader.error().message + ")");
        return;
    }
    for (const auto& entry : reader->Entries()) {
        if (entry.isDirectory || !IsStartupEntry(entry.name)) continue;
        auto target = SafePathInFolder(persistent, entry.name);
        if (!target) {
            Log::Error("Starter: abs0.zip entry \"" + entry.name + "\" refused: not a plain file name");
            // A refused entry takes nothing off the count, so it does not pass for an unpacked
            // bundle.
            continue;
        }
        std::error_code ec;
        // Without forceUnzip, a file that already exists is left as it is and still counts as
        // handled below. If the existence test itself fails it gives false, and the entry is
        // unpacked.
        if (forceUnzip || !std::filesystem::exists(*target, ec)) {
            Log::Info(target->string());
            // The bundle gets its final name only on commit. A copy that breaks off therefore
            // leaves no partial file there, which the existence test of a later start would take
            // for a complete bundle.
            auto writer = platform::AtomicFileWriter::TryOpen(*target);
            bool written = false;
            std::string reason;
            if (!writer) {
                reason = writer.error().message;
            } else {
                std::string writeError;
                auto copied = reader->TryCopyEntry(entry, [&](std::span<const std::byte> chunk) {
                    auto status = writer->TryWrite(chunk);
                    // Keeps the writer's own reason, since a copy that ends because of a failed
                    // write would otherwise be reported with the archive reader's message.
                    if (!status) writeError = status.error().message;
                    return static_cast<bool>(status);
                });
                if (!copied) {
                    // An empty writeError means that no write failed, so the fault lies in reading
                    // the entry and the reader's message is the right one.
                    reason = writeError.empty() ? copied.error().message : writeError;
                } else if (auto committed = writer->TryCommit(); !committed) {
                    reason = committed.error().message;
                } else {
                    written = true;
                }
            }
            if (!written) {
                Log::Error("Starter: cannot unpack " + entry.name + " from abs0.zip: " + reason);
                if (auto it = missing.find(entry.name); it != missing.end()) it->second = reason;
                writeFailed = true;
                continue;  // not handled: the bundle is reported missing at the end
            }
        }
        missing.erase(entry.name);
        // fetch_sub returns the value before the subtraction: with three bundles the calls return
        // 3, 2 and 1, and the third gives 1 - 1 = 0 and ends the worker. The frame loop may go on
        // from that moment, so the worker must not touch the shared problem text afterwards.
        if (count.fetch_sub(1) - 1 <= 0) return;
    }
    // Reached only when the entries run out before the count does.
    finish(writeFailed ? "could not be fully unpacked" : "holds fewer than the three start-up bundles");
}

// Empty when files can be created in `folder` (made when missing); otherwise the path and the reason.
std::string UnwritableFolderProblem(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // A folder that already exists is not an error for create_directories, so ec is set only when
    // the path really could not be made.
    if (ec) return "the persistent data folder " + folder.string() + " cannot be made: " + ec.message();
    if (!std::filesystem::is_directory(folder, ec)) {
        return "the persistent data folder " + folder.string() + " is not a folder";
    }
    // Only creating a file tells for sure (permissions, a read-only mount, a full disk); the probe is
    // never committed, so it leaves nothing behind.
    auto probe = platform::AtomicFileWriter::TryOpen(folder / "write-check");
    if (!probe) return "the persistent data folder cannot be written: " + probe.error().message;
    return {};
}

}  // namespace

// ---- Process-wide ---------------------------------------------------------------------------------

std::string Starter::CurrentRegionName() { return SDKInstance::CurrentRegionName; }

// Copies the device's region into the SDK layer and fixes the number conventions, once per
// process; the flag makes later calls return at once.
void Starter::InitCurrentRegion() {
    if (InitedInitCurrentRegion) return;
    InitedInitCurrentRegion = true;
    const auto& region = platform::Engine::Get().Device().region;
    SDKInstance::CurrentRegionName = region.name;
    SDKInstance::CurrentRegionNativeName = region.nativeName;
    SDKInstance::CurrentRegionDisplayName = region.displayName;
    SDKInstance::CurrentRegionEnglishName = region.englishName;
    Log::Info("RegionInfo.CurrentRegion => Name=" + region.name + ", NativeName=" + region.nativeName +
              ", DisplayName=" + region.displayName + ", EnglishName=" + region.englishName);
    // English number conventions for everything that formats or parses through the C++ locale.
    std::locale::global(std::locale::classic());
    // C functions such as printf and strtod take their decimal point from the C library's locale,
    // not from a stream's. With a comma locale, strtod would read "1.5" as 1.
    std::setlocale(LC_NUMERIC, "C");
}

// Must run before the first request goes out; OnWake therefore calls it ahead of starting Init,
// whose chain sends the early upgrade check through this client. The flag keeps a second call from
// replacing the settings.
void Starter::InitHttpClient() {
    if (initedHttpClient) return;
    initedHttpClient = true;
    platform::HttpClientSettings settings;
    settings.maxConnectionsPerHost = 8;
    settings.keepAliveByDefault = BuildSettings::Get().httpKeepAlive;  // off unless the build says so
    settings.maxIdleSeconds = 20;
    settings.onException = [](std::string_view text) { Log::Error("HttpClient: " + std::string(text)); };
    NetWork::WebClient::Configure(std::move(settings));
}

// Gives the length of the filler in front of a bundle's content, or 0 when the loaded
// configuration turns the filler off. Without a loaded configuration the filler is assumed. The
// name is passed without ".ab", since the length depends on each unit counted: "ab" has n = 2 and
// index 1, so c is 'b' = 98 and the result is 3 * 98 + 17 * 2 = 328.
std::uint64_t Starter::OffsetEncyptLength(const std::string& name) {
    if (AppConfig::inst && !AppConfig::inst->ABOffsetEncypt) return 0;
    return BundleContentOffset(name);
}

// Only the file name is lower-cased, not the folder. On a case-sensitive file system the bundles,
// stored under lower-case names, would otherwise not be found.
std::string Starter::GetFilePersistentDataPath(const std::string& file) {
    return (platform::Engine::Get().PersistentDataPath() / LowerAscii(file)).string();
}

void Starter::ResetForTests() {
    state = State{};
    // The count is set separately from State, and must be positive again or UnZipAssetsBundles
    // would return at once in the next test.
    waitUnZipCount = static_cast<std::int32_t>(needDecompressObjects.size());
    NetWork::WebClient::Reset();
    NetWork::HttpRequest::signingKeySource = nullptr;
    SDKAppSettings::source = nullptr;
}

// ---- Start-up chain -------------------------------------------------------------------------------

void Starter::OnWake() {
    auto& engine = platform::Engine::Get();
    platform::Handle<Starter> self(this);
    // The callback holds a handle instead of the bare pointer, so a call that comes after the
    // component is gone finds null and does nothing.
    lowMemoryListener = engine.AddLowMemoryListener([self] {
        if (auto* s = self.Get()) s->OnLowMemory();
    });
    InitCurrentRegion();
    InitHttpClient();
    // The IP echo services are build settings; without them the lookups are skipped.
    ClientIPs::ipv4Url = BuildSettings::Get().ipEchoV4Url;
    ClientIPs::ipv6Url = BuildSettings::Get().ipEchoDualStackUrl;
    // The module's WebSocket endpoint and its access token are build settings as well.
    Hotfix::NetWork::AppWebSocket::settings.WSUrl = BuildSettings::Get().webSocketUrl;
    Hotfix::NetWork::AppWebSocket::settings.token = BuildSettings::Get().webSocketToken;
    Hotfix::NetWork::AppWebSocket::settings.timestamp = BuildSettings::Get().webSocketTimestamp;
    // Entry names of the packages are read as UTF-8 by the archive reader; nothing to switch here.
    engine.Screen().sleepTimeout = platform::kSleepTimeoutNeverSleep;
    StartTask(Init());
    engine.Preferences().SetInt(PrefLanguageId, selectedLanId);
    engine.Preferences().Save();
}

// Gives up the engine registrations made in OnWake and Init, so none outlives the component.
void Starter::OnDestroyed() {
    lowMemoryListener.Reset();
    atlasRequestHandler.Reset();
    atlasRegisteredHandler.Reset();
}

// Only records and logs the reason. It stops nothing by itself: each caller has to return without
// starting the next step.
void Starter::Fail(const std::string& message) {
    bootFailure = message;
    Log::Error("Starter: boot stopped: " + message);
}

platform::FrameTask Starter::Init() {
    // Comes first because the later steps unpack into this folder; a folder that cannot be written
    // is reported here under its real cause instead of as a missing bundle later.
    if (const std::string problem = UnwritableFolderProblem(platform::Engine::Get().PersistentDataPath());
        !problem.empty()) {
        Fail(problem);
        co_return;
    }
    // What the previous starts left: a release whose module failed them is set aside before anything
    // is extracted or installed (read on the pool meanwhile; awaited before the extraction's decision).
    auto launchCheck = StartPoolWork([folder = platform::Engine::Get().PersistentDataPath()] {
        return LaunchHealth::CheckPreviousStarts(folder).has_value();
    });
    // Awaited before the configuration is loaded, because it stores the identifier and the
    // overrides from "config.txt" that apply to this start.
    co_await LocalAppConfig::Init();

    if (!AppConfig::Init()) {
        Fail(AppConfig::LoadError());
        co_return;
    }
    // A negative index means that no enabled entry matched. The steps below read the selected
    // entry, so boot ends here and the message lists the identifiers that would have matched.
    if (AppConfig::inst->selectedGS() < 0) {
        std::string known;
        for (const auto& id : AppConfig::inst->GSIdentifiers()) known += (known.empty() ? "" : ", ") + id;
        Fail("no enabled game-server entry has the identifier key \"" + AppConfig::IdentifierKey() +
             "\"; enabled identifiers: [" + known + "]");
        co_return;
    }
    // The key is looked up at each call instead of being copied now, so requests follow whatever
    // configuration is loaded at that time; without one the key is empty.
    NetWork::HttpRequest::signingKeySource = [] {
        return AppConfig::inst ? AppConfig::inst->targetAUTHKEY() : std::string();
    };
    // Has to come before InitBugly, the first SDK call of this chain, because the SDK layer takes
    // its settings from this source.
    InstallSDKAppSettingsSource();
    Redizad::VersionUpdater::AutoFixCameraViewport();
    deviceUID = Utils::GetDeviceUID();
    Log::Info("deviceUID/GAID = " + deviceUID);
    SDKInstance::InitBugly();
    SDKInstance::SetBuglyUserId(deviceUID);
    co_await platform::NextFrame();
    if (!launchCheck->IsDone()) co_await platform::WaitFor(launchCheck);
    launchCheck.reset();

    ReporterManager::SetReporterShow(AppConfig::inst->IS_TEST_APP());
    auto& engine = platform::Engine::Get();
    platform::Handle<Starter> self(this);
    // Both atlas handlers are registered before the start-up objects are loaded, so a request from
    // the update screen for its atlas finds somebody to answer it.
    atlasRequestHandler = engine.AddAtlasRequestHandler(
        [self](const std::string& tag, const platform::Engine::AtlasDelivery& deliver) {
            if (auto* s = self.Get()) s->RequestAtlas(tag, deliver);
        });
    atlasRegisteredHandler = engine.AddAtlasRegisteredHandler([self](const platform::SpriteAtlas& atlas) {
        if (auto* s = self.Get()) s->AtlasRegistered(atlas);
    });
    FPSTool::OpenFpsTool();
    // Sends the request and returns without waiting, so the answer travels while the bundles are
    // unpacked.
    PreGetUpgrade();
    StartTask(EnterDecompressedObjects());
}

void Starter::PreGetUpgrade() {
    Log::Info("=========================预加载版本信息=========================");
    // With no network nothing is sent and no failed attempt is counted; the update screen's own
    // request is then the first.
    if (platform::Engine::Get().Reachability() == platform::NetworkReachability::NotReachable) return;
    // True only while the early request is under way. Each way out from here on has to clear it,
    // or code waiting on the flag would wait forever.
    IsPreGetUpgrade = true;
    const std::string url = Redizad::VersionUpdater::UpgradeCheckUrl();
    // A failure here is the upgrade check's first failed attempt: the update screen's own request is
    // the retry that may come at once, and the ones after it are spaced. The screen reports the fault.
    if (const auto allowed = ReleaseTrust::TryCheckServerUrl(url); !allowed) {
        Log::Error("Starter: the early upgrade check is not sent: " + allowed.error().message);
        Redizad::VersionUpdater::upgradeCheckRetry.FailedUnreported();
        IsPreGetUpgrade = false;
        return;
    }

    platform::WebRequestOptions options;
    options.url = url;
    options.timeoutSeconds = NetWork::HttpRequest::defTimeOut;
    options.maxBodyBytes = Redizad::VersionUpdater::kMaxUpgradeAnswerBytes;
    // Only statics are touched: the answer may arrive after this component is gone.
    options.onCompleted = [](platform::WebRequest& answer) {
        if (answer.Succeeded()) {
            ReadPreGetUpgradeAnswer(answer.Body());
        } else {
            Redizad::VersionUpdater::upgradeCheckRetry.FailedUnreported();
        }
        // Cleared last, so whoever sees the flag go down finds the answer stored or the failure
        // counted.
        IsPreGetUpgrade = false;
    };
    NetWork::WebClient::Get().Send(std::move(options));
}

// Keeps the raw answer for the update screen and uses it early to start the services that depend
// on it. The text is stored before it is parsed, so an answer that cannot be read is still there
// for the upgrade check to report.
void Starter::ReadPreGetUpgradeAnswer(std::string body) {
    PreGetUpgradeText = std::move(body);
    // The upgrade check's own reader; what it refuses is reported by the upgrade check, which reads the
    // same text again.
    const auto response = NetWork::Response::ToObject<NetWork::UpgradeResponse>(PreGetUpgradeText);
    if (response && response->data) {
        SDKKeyValues::Init(response->data->sdk_config);
        // The cast comes before the multiplication so that the product is formed in 64 bits:
        // 1700000000 * 1000 is 1.7e12, far beyond a 32-bit integer.
        SDKInstance::InitThinkingAnalytics(static_cast<std::int64_t>(response->time) * 1000);
    }
    Log::Info(BriefText(NetWork::MaskSecrets(PreGetUpgradeText)));
}

// Decides whether abs0.zip is needed at all, then starts the two start-up objects. A forced copy
// rewrites the bundles; otherwise the archive is opened only if one of them is missing.
platform::FrameTask Starter::EnterDecompressedObjects() {
    if (Redizad::VersionUpdater::IsForceCopy()) {
        co_await UnZipAssetsBundles(true);
    } else {
        for (const auto& name : needDecompressObjects) {
            std::error_code ec;
            if (std::filesystem::exists(GetFilePersistentDataPath(name + ".ab"), ec)) {
                co_await platform::NextFrame();
            } else {
                co_await UnZipAssetsBundles(false);
                // One pass over the archive fills in whatever is missing, so the first gap ends
                // the search. If the second of three bundles is absent, the loop waits one frame
                // for the first, unpacks once and never tests the third.
                break;
            }
        }
    }
    // Without the update screen's bundle nothing can follow: boot stops and says why.
    const std::string screenBundle = GetFilePersistentDataPath(std::string(VersionUpdater) + ".ab");
    // Failed unpacking does not end the boot by itself, only this test does. A device that still
    // has the bundle from an earlier start goes on with it.
    if (std::error_code ec; !std::filesystem::is_regular_file(screenBundle, ec)) {
        Fail("the update screen's bundle " + screenBundle + " is missing" +
             (unZipProblem.empty() ? std::string() : ": " + unZipProblem));
        co_return;
    }
    // Each call starts its own task and returns, so the two bundles load side by side and may
    // finish in either order.
    AsyncLoadObject(ButtonSoundPlayer);
    AsyncLoadObject(VersionUpdater);
}

platform::FrameTask Starter::UnZipAssetsBundles(bool forceUnzip) {
    // The start-up package is unpacked at most once per process.
    if (waitUnZipCount.load() <= 0) co_return;
    auto request = SendLocalFileRequest(Utils::GetFileStreamingAssetsPath("abs0.zip"));
    co_await platform::WaitFor(request);
    if (!request->result) {
        // The same order as in the worker: first the reason, then the count at 0, which also keeps
        // a later call from trying the archive again.
        unZipProblem = "cannot read abs0.zip (" + request->result.error().message + ")";
        Log::Error("Starter: " + unZipProblem +
                   "; start-up bundles not unpacked; boot goes on with the bundles that exist");
        waitUnZipCount.store(0);
        co_return;
    }
    // The bytes are moved out of the request, so the whole archive is not held twice in memory.
    AsyncUnZipAssetsBundles(std::make_shared<const std::string>(std::move(request->result).value()), forceUnzip);
    while (waitUnZipCount.load() > 0) co_await platform::NextFrame();
}

void Starter::AsyncUnZipAssetsBundles(std::shared_ptr<const std::string> buffer, bool forceUnzip) {
    auto& engine = platform::Engine::Get();
    // The folder and the archive's address are fetched here and captured by value, so the worker
    // does not have to ask the engine for them from its thread. The shared pointer keeps the
    // archive's bytes alive until the worker has ended.
    engine.Pool().Submit([buffer, forceUnzip, persistent = engine.PersistentDataPath(),
                          archive = Utils::GetFileStreamingAssetsPath("abs0.zip")] {
        UnzipWorker(buffer, forceUnzip, persistent, archive);
    });
}

// ---- Start-up objects -----------------------------------------------------------------------------

platform::SceneObject* Starter::InstantiateFrom(platform::ResourceBundle& bundle, const std::string& name) {
    auto asset = bundle.LoadAsset(name);
    // An asset of the right name but of another kind is refused too. The message carries the
    // loader's reason only when loading itself failed.
    if (!asset || (*asset)->kind != platform::AssetKind::Template) {
        LoadFailed(name, "bundle " + bundle.Name() + " has no template " + name +
                             (asset ? std::string() : " (" + asset.error().message + ")"));
        return nullptr;
    }
    auto* instance = platform::Engine::Get().Instantiate((*asset)->tree);
    if (!instance) {
        LoadFailed(name, "template " + name + " cannot be instantiated");
        return nullptr;
    }
    instance->SetName(name);
    return instance;
}

void Starter::LoadFailed(const std::string& filename, const std::string& message) {
    // The update screen is the only way on; the other start-up objects are missed but not needed.
    if (filename == VersionUpdater) {
        Fail(message);
    } else {
        Log::Error("Starter: " + message);
    }
}

void Starter::AsyncLoadObject(const std::string& filename) {
    Log::Info("Starter.AsyncLoadObject: " + filename);
    StartTask(AsyncLoadAB(filename));
}

// The name is taken by value because the task outlives the call that started it; a reference could
// point to a string that is gone after the first wait.
platform::FrameTask Starter::AsyncLoadAB(std::string filename) {
    const std::string lower = LowerAscii(filename);
    auto open = platform::ResourceBundle::LoadFromFileAsync(GetFilePersistentDataPath(lower + ".ab"),
                                                             OffsetEncyptLength(lower));
    co_await platform::WaitFor(open);
    if (!open->bundle) {
        LoadFailed(filename, "cannot open the start-up bundle " + GetFilePersistentDataPath(lower + ".ab") + ": " +
                                 open->error);
        co_return;
    }
    // Decoding one template is small: the asset is loaded as soon as its bundle is open.
    // The template's images and texts (the update screen's language table) name assets of its own bundle.
    platform::ui::SpriteLibrary::AddBundle(open->bundle);
    // Comes after AddBundle, because the images of the new objects are looked up by name in the
    // registered bundles. A failure is reported inside, and the bundle is given up below either
    // way.
    InstantiateFrom(*open->bundle, filename);
    StartTask(UnloadAb(open->bundle));
}

void Starter::LoadObject(const std::string& filename) {
    Log::Info("Starter.LoadObject: " + filename);
    LoadAB(filename);
}

// Does the work of AsyncLoadAB within the call, so the frame waits until the bundle is open and
// the object exists. Only the release of the bundle is left to a task.
void Starter::LoadAB(const std::string& filename) {
    const std::string lower = LowerAscii(filename);
    auto opened = platform::ResourceBundle::LoadFromFile(GetFilePersistentDataPath(lower + ".ab"),
                                                         OffsetEncyptLength(lower));
    if (!opened) {
        LoadFailed(filename, "cannot open the start-up bundle " + GetFilePersistentDataPath(lower + ".ab") + ": " +
                                 opened.error().message);
        return;
    }
    auto bundle = std::move(opened).value();
    platform::ui::SpriteLibrary::AddBundle(bundle);
    InstantiateFrom(*bundle, filename);
    StartTask(UnloadAb(bundle));
}

// The task's own shared pointer keeps the bundle object alive during the wait. Somebody else may
// release it in those five seconds, hence the test before releasing it here.
platform::FrameTask Starter::UnloadAb(std::shared_ptr<platform::ResourceBundle> bundle) {
    co_await platform::WaitSeconds(5);
    if (bundle && !bundle->IsReleased()) bundle->Release(false);
}

platform::FrameTask Starter::StartDecompressObject(std::string filename) {
    const std::string name = LowerAscii(filename) + ".ab";
    const std::string target = GetFilePersistentDataPath(name);
    auto request = SendLocalFileRequest(LocalAppConfig::GetFileStreamingAssetsPath(name));
    co_await platform::WaitFor(request);
    const auto& read = request->result;
    // A failed read hands its error on as the status, so one branch below reports both kinds of
    // failure. The code tells them apart: 404 means the package lacks the file, 200 with an error
    // means it was read but could not be written.
    platform::Status<> written = read ? platform::TryWriteFileAtomically(target, *read) : read.error();
    if (written) {
        Log::Info("【预解压】文件成功：" + target);
    } else {
        const std::string& error = written.error().message;
        Log::Error(Log::Format("【跳过预解压】文件：{0}, code={1} error={2}", target, request->responseCode, error));
    }
}

void Starter::RequestAtlas(const std::string& _tag,
                           const std::function<void(std::shared_ptr<const platform::SpriteAtlas>)>& callback) {
    // Only the update screen's tag, exactly as authored; the asset inside is named in lower case.
    if (_tag != vu_SpriteAtlasVersionUpdater) return;
    const std::string lower = LowerAscii(_tag);
    // The bundle stays open between requests, and is opened again only when it was released
    // meanwhile or an earlier attempt failed.
    if (!atlasBundle || atlasBundle->IsReleased()) {
        auto opened = platform::ResourceBundle::LoadFromFile(GetFilePersistentDataPath(lower + ".ab"),
                                                             OffsetEncyptLength(lower));
        if (!opened) {
            atlasBundle = nullptr;
            Log::Error("Starter: cannot open the atlas bundle " + lower + ".ab: " + opened.error().message);
            return;
        }
        atlasBundle = std::move(opened).value();
    }
    auto asset = atlasBundle->LoadAsset(lower);
    // Without an atlas the request stays unanswered: the callback is not called with null, and the
    // log line is the only sign.
    if (!asset || !(*asset)->atlas) {
        Log::Error("Starter: atlas " + lower + " missing from its bundle" + (asset ? "" : ": " + asset.error().message));
        return;
    }
    if (callback) callback((*asset)->atlas);
    Log::Info("Starter.SpriteAtlasManager: RequestAtlas 【" + _tag + "】");
}

void Starter::AtlasRegistered(const platform::SpriteAtlas& spriteAtlas) {
    // Compared without regard to case, because the tag is written in mixed case while the asset in
    // the bundle has a lower-case name.
    if (LowerAscii(spriteAtlas.name) == LowerAscii(vu_SpriteAtlasVersionUpdater)) {
        Log::Info("Starter.SpriteAtlasManager: AtlasRegistered 【" + spriteAtlas.name + "】");
    }
}

void Starter::OnLowMemory() {
    // What nothing references goes (it is decoded again when next needed), then the module's garbage.
    std::size_t dropped = platform::ui::SpriteLibrary::ReleaseUnused();
    // Only assets that nothing refers to are dropped; the atlas bundle itself stays open for the
    // next request.
    if (atlasBundle) dropped += atlasBundle->DropUnreferencedAssets();
    // The local shared pointer keeps the runtime alive during the collection. Before the module
    // has started there is no runtime, and this step is skipped.
    if (std::shared_ptr<ModuleRuntime> rt = HotfixEnterpoint::appdomain; rt && rt->IsAlive()) rt->Domain().CollectGarbage();
    Log::Warning("Starter: low memory: " + std::to_string(dropped) + " unused assets released, module memory collected");
}

}  // namespace Redizad
