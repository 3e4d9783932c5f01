// The update component: lifecycle, upgrade check and its decision, the server's resource list, leaving
// the app, hand-over.
#include "shell/update/VersionUpdater.h"

#include <ctime>
#include <optional>
#include <memory>
#include <tuple>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/PreferenceStore.h"
#include "platform/http/WebRequest.h"
#include "platform/media/Skeleton.h"
#include "platform/ui/Canvas.h"
#include "shell/boot/AppConfig.h"
#include "shell/boot/BuildSettings.h"
#include "shell/boot/LocalAppConfig.h"
#include "shell/boot/Starter.h"
#include "shell/net/ClientIPs.h"
#include "shell/net/WebClient.h"
#include "shell/net/WebRequestAnalyzer.h"
#include "shell/sdk/FestivalIdDictionary.h"
#include "shell/sdk/SDKInstance.h"
#include "shell/sdk/SDKKeyValues.h"
#include "shell/update/BriefText.h"
#include "shell/update/HttpRequest.h"
#include "shell/update/LaunchHealth.h"
#include "shell/update/ListSignature.h"
#include "shell/update/PoolWork.h"
#include "shell/update/ReleaseTrust.h"
#include "shell/update/RequestFailure.h"

namespace Redizad {

using platform::Log;
using NetWork::WebRequestAnalyzer;

namespace {

// A shorthand that asks for the engine at each use and keeps no reference to it.
platform::Engine& TheEngine() { return platform::Engine::Get(); }

// An upgrade-check address without its signed query, which differs at every attempt: the name of the
// check in the texts that identify a fault.
std::string WithoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

// The text by which upgradeCheckRetry recognises a repeated failure. It leaves out the attempt
// count and the query, since either would make every attempt look like a new fault.
std::string UpgradeRequestFault(const std::string& url, const std::string& error) {
    return "[请求版本失败:" + WithoutQuery(url) + ", " + error + "]";
}

// The counterpart for an answer that arrived but was refused. The answer's masked, shortened text
// is part of the identity, so a different answer counts as a different fault.
std::string UpgradeAnswerFault(const std::string& url, const std::string& loggedAnswer) {
    return "[解析版本失败:" + WithoutQuery(url) + " text=" + loggedAnswer + "]";
}

}  // namespace

// ---- Process-wide ------------------------------------------------------------------------------

std::string VersionUpdater::UpgradeCheckUrl() {
    // Built afresh for each attempt, because the generated query differs every time. Without an
    // AppConfig instance the bundle id is sent empty rather than left out.
    NetWork::HttpRequest request;
    request.api = "upgrade_check";
    request.isGet = true;
    request.AddParam("bundle_id", AppConfig::inst ? AppConfig::inst->targetSignIdentifier() : std::string());
    request.AddParam("udid", Starter::deviceUID);
    request.AddParam("version", static_cast<std::int32_t>(SDKInstance::GetAppBuildCode()));
    return LocalAppConfig::GameSververUrl() + "/api/upgrade/check?" + request.GenGetParams();
}

// Tells whether the package's files must be copied out again: the stored build or extract version
// is behind this package's, or a shipped restore is pending. A preference never written reads as 0
// and so counts as behind any positive version. The tests stop at the first that holds, so the
// restore question is asked only when both versions are up to date.
bool VersionUpdater::IsForceCopy() {
    auto& prefs = TheEngine().Preferences();
    if (prefs.GetInt(PrefVersion, 0) < SDKInstance::GetAppBuildCode()) return true;
    // The configured instance takes precedence; the constant in LocalAppConfig serves when there
    // is none.
    const int extractVersion = AppConfig::inst ? AppConfig::inst->ExtractFileVersion() : LocalAppConfig::ExtractFileVersion;
    if (prefs.GetInt(PrefExtractFileVersion, 0) < extractVersion) return true;
    // A release was set aside: the package's own files come back, as after an app update.
    return LaunchHealth::RestoreShippedPending(TheEngine().PersistentDataPath());
}

void VersionUpdater::AutoFixCameraViewport() {
    if (FixedCameraViewport) return;
    FixedCameraViewport = true;
    const auto& screen = TheEngine().Screen();
    if (screen.width <= 0) return;
    const float ratio = static_cast<float>(screen.height) / static_cast<float>(screen.width);
    // The ratio is height over width, so a small value means a wide screen. Such a screen gets a
    // narrower, centred viewport of full height: if the ratio were half of TargetScreenRatio, w
    // would be 0.5 and the left edge (1 - 0.5) * 0.5 = 0.25, leaving a quarter of the width free
    // on each side.
    if (LocalAppConfig::MinScreenRatio > ratio) {
        const float w = ratio / LocalAppConfig::TargetScreenRatio;
        TheEngine().MainCamera().viewport = platform::Rect{(1 - w) * 0.5f, 0, w, 1};
    }
}

// Answers true at most once per local calendar day for a build, and the question itself uses up
// the day: a true result stores today's number, so a second call on that day returns false. Call
// it only where the upgrade question is really about to be shown.
bool VersionUpdater::NeedVerUpdateAsdk() {
    const std::string key = PrefVerUpdateAsdkDay + std::to_string(SDKInstance::GetAppBuildCode());
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_yday counts from 0, so 1 is added: January 1st is stored as 1 and stays distinct from the
    // 0 that an unwritten preference reads as.
    const int today = local.tm_yday + 1;
    auto& prefs = TheEngine().Preferences();
    if (prefs.GetInt(key, 0) == today) return false;
    prefs.SetInt(key, today);
    return true;
}

void VersionUpdater::ResetForTests() {
    state = State{};
    upgradeCheckRetry = NetWork::RequestRetry{"upgrade check"};
}

// ---- Lifecycle -----------------------------------------------------------------------------------

void VersionUpdater::OnWake() {
    // A screen without a canvas on this object is left as it is; the remaining set-up does not
    // depend on it.
    if (auto* canvas = Owner().GetComponent<platform::ui::Canvas>()) {
        canvas->renderMode = platform::ui::RenderMode::Camera;
        canvas->planeDistance = 10;
    }
    Inst = this;
    AutoFixCameraViewport();
    ClientIPs::Initialize();
    // OnQuitApp invokes this method by its name, so the two strings must stay equal.
    RegisterMethod("RealQuitApp", [this](const std::string&) { RealQuitApp(); });
}

void VersionUpdater::OnStart() {
    LoadLantext();
    SetupScreenObjects();
    SetDescText({}, false);
    ShowProgressBox(false);
    Log::Info("=========================检测相关服务是否可用=========================");
    // Any code but 0 is reported in the log only; the update starts regardless.
    if (const int available = SDKInstance::GetGooglePlayServiceAvailable(); available != 0) {
        Log::Error(Log::Format("用户谷歌服务框架不可用 Code={0}", available));
    }
    StartUpdate();
}

void VersionUpdater::OnDestroyed() {
    // The logo and the service button may outlive the component (removed alone); its listeners must not.
    logoListener.Reset();
    serviceListener.Reset();
    // The requests stop with the component: their runs of failures are summed up now.
    upgradeCheckRetry.Flush();
    abListRetry.Flush();
    // Both pointers are cleared only while they still refer to this component, so destroying an
    // old one does not detach a newer one that has already taken its place.
    if (Inst == this) Inst = nullptr;
    if (versionMsgBox == &messageBox) versionMsgBox = nullptr;
}

// ---- Upgrade check -------------------------------------------------------------------------------

void VersionUpdater::StartUpdate() {
    Log::Info("=========================启动更新=========================");
    CheckServer();
}

void VersionUpdater::CheckServer() {
    Log::Info("=========================检查更新=========================");
    // Opens the analyzer's "upgrade_check" entry before the first attempt. Failed attempts add to
    // it under the same name and UpgradeChecked removes it once an answer is accepted, so the name
    // must match in all of these places.
    WebRequestAnalyzer::Add("upgrade_check", 30, 0, nullptr);
    StartTask(RequestUpgradeCheck());
}

platform::FrameTask VersionUpdater::RequestUpgradeCheck() {
    // One loop for every attempt: the early boot answer, the network wait, the request and its retries.
    // A failed attempt is followed by the pause upgradeCheckRetry draws (the first retry at once, then
    // growing); a run of the same fault writes its lines once.
    NetWork::RequestRetry& retry = upgradeCheckRetry;
    for (;;) {
        // The early request made by Starter is still running; its answer is awaited, looking once
        // a second, instead of sending a second request beside it.
        while (Starter::IsPreGetUpgrade) {
            SetDescTextNew(20001, true);
            co_await platform::WaitSeconds(1);
        }
        if (!Starter::PreGetUpgradeText.empty()) {
            ++RequestUpgradeCount;
            // Judged by the same UpgradeChecked as an answer to the screen's own request, so an
            // accepted early answer ends the task without any request being sent from here.
            if (UpgradeChecked(Starter::PreGetUpgradeText)) {
                retry.Succeeded();
                co_return;
            }
            // Named like the same answer to the screen's own request, which then only repeats it.
            const std::string address = LocalAppConfig::GameSververUrl() + "/api/upgrade/check";
            retry.Failed(UpgradeAnswerFault(address, BriefText(NetWork::MaskSecrets(Starter::PreGetUpgradeText))),
                         address, "the answer was refused");
            // Cleared only after the fault text has been made from it. Once it is empty, later
            // passes skip this branch and go on to the screen's own request.
            Starter::PreGetUpgradeText.clear();
            co_await retry.Pause();
        }
        // Waiting for the network is not counted as an attempt: neither RequestUpgradeCount nor
        // the retry pause grows, and the loop starts over after one second.
        if (NoNetwork()) {
            SetDescTextNew(20000, false);
            co_await platform::WaitSeconds(1);
            continue;
        }
        SetDescTextNew(20001, true);
        ++RequestUpgradeCount;
        const std::string url = UpgradeCheckUrl();
        // The address is checked before anything is sent. A refusal is treated like a failed
        // request, with its own report and pause, so the loop keeps its pace.
        if (const auto allowed = ReleaseTrust::TryCheckServerUrl(url); !allowed) {
            OnRequestUpgradeCheckFail(
                Log::Format("[请求版本失败:{0} 次数:{1}, {2}]", url, RequestUpgradeCount, allowed.error().message), url,
                allowed.error().message);
            co_await retry.Pause();
            continue;
        }
        platform::WebRequestOptions options = NetWork::WebClient::GetOptions(url, NetWork::HttpRequest::defTimeOut);
        // Bounds the answer's size, since the whole body is handed to the JSON reader.
        options.maxBodyBytes = kMaxUpgradeAnswerBytes;
        auto request = NetWork::WebClient::Get().Send(std::move(options));
        co_await platform::WaitFor(request);
        if (request->Succeeded()) {
            SetDescTextNew(20005, false);
            const std::string logged = BriefText(NetWork::MaskSecrets(request->Body()));
            const std::string fault = UpgradeAnswerFault(url, logged);
            // The same answer is refused the same way: only its first time is logged.
            const bool quiet = retry.Repeats(fault);
            if (!quiet) {
                retry.Flush();
                Log::Info("版本信息：" + logged);
            }
            if (UpgradeChecked(request->Body(), quiet)) {
                retry.Succeeded();
                co_return;
            }
            WebRequestAnalyzer::AddInfo("upgrade_check",
                                        Log::Format("[解析版本失败:{0} 请求次数:{1} text={2}]", url,
                                                    RequestUpgradeCount, logged));
            // Reached for an answer that was delivered but refused: bad JSON, a code other than 0
            // and 1129, or no data. The analyzer has been given the attempt number and full
            // address, while the retry gets the stable fault text.
            retry.Failed(fault, WithoutQuery(url), "the answer was refused");
            co_await retry.Pause();
            continue;
        }
        const std::string error = RequestErrorText(*request);
        OnRequestUpgradeCheckFail(Log::Format("[请求版本失败:{0} 次数:{1}, {2}]", url, RequestUpgradeCount, error), url,
                                  error);
        co_await retry.Pause();
    }
}

// Every failure goes to the analyzer with its attempt number, but the log receives `msg` only when
// Failed returns true. The caller still has to await the retry's pause itself.
void VersionUpdater::OnRequestUpgradeCheckFail(const std::string& msg, const std::string& url, const std::string& error) {
    WebRequestAnalyzer::AddInfo("upgrade_check", msg);
    if (upgradeCheckRetry.Failed(UpgradeRequestFault(url, error), WithoutQuery(url), error)) Log::Warning(msg);
}

// Reads one answer and acts on it. True means the answer was taken and the request loop must end,
// even if the player still has to press a button; false means that nothing was started and the
// caller retries. `quiet` silences the log lines and changes nothing about the decision.
bool VersionUpdater::UpgradeChecked(const std::string& _text, bool quiet) {
    if (!quiet) Log::Info("<color=yellow>[upgrade/check]:" + BriefText(NetWork::MaskSecrets(_text)) + "</color>");
    auto response = NetWork::Response::ToObject<NetWork::UpgradeResponse>(_text);
    if (!response) {
        // An empty message is how the reader reports the JSON literal null, so that case is
        // refused without an error line.
        if (!quiet && !response.error().message.empty()) Log::Error("UpgradeChecked: error=" + response.error().message);
        return false;
    }
    const std::string removeText = Log::Format("[获取版本成功:{0}/api/upgrade/check 请求次数:{1}]",
                                               LocalAppConfig::GameSververUrl(), RequestUpgradeCount);
    // This code ends the update: the notice is shown with OK as its only button, and OK quits. It
    // is tested before the general code check, which would otherwise send it back for a retry.
    // True is returned so that no further request is made behind the box.
    if (response->code == 1129) {
        WebRequestAnalyzer::Remove("upgrade_check", removeText);
        const std::string notice = response->popup_notice ? response->popup_notice->describe : std::string();
        messageBox.ShowOK(notice, [this](std::any) { OnQuitApp(); });
        return true;
    }
    if (response->code != 0) return false;
    // Needed by everything below, including GotoUpgrade, which writes through the optional without
    // testing it.
    if (!response->data) {
        if (!quiet) Log::Error("UpgradeChecked: error=the answer has no data");
        return false;
    }
    // The SDK values, analytics and festival tags are set up as soon as the answer is accepted,
    // before any notice is shown, so they do not wait for the player's OK.
    SDKKeyValues::Init(response->data->sdk_config);
    SDKInstance::InitThinkingAnalytics(static_cast<long long>(response->time) * 1000);
    FestivalIdDictionary::Init(response->data->ui_tags);
    WebRequestAnalyzer::Remove("upgrade_check", removeText);
    if (!response->popup_notice) {
        GotoUpgrade(*response);
    } else {
        const std::string notice = response->popup_notice->describe;
        // The notice is copied out before the response is moved from. The callback runs long after
        // this function has returned, so it shares ownership of the answer; a shared pointer also
        // keeps the lambda cheap to copy, as std::function requires a copyable target.
        auto accepted = std::make_shared<const NetWork::UpgradeResponse>(std::move(*response));
        messageBox.ShowOK(notice, [this, accepted](std::any) { GotoUpgrade(*accepted); });
    }
    return true;
}

// Takes over an accepted answer whose `data` is present; UpgradeChecked has made sure of that. It
// fixes the address and upgrade kind first, because OnStartUpgrade at the end reads both from the
// members.
void VersionUpdater::GotoUpgrade(const NetWork::UpgradeResponse& _Response) {
    upgradeResponse = _Response.data;
    if (LocalAppConfig::UseLocalHotfix) {
        // The local address gets a closing slash because StartRequestABList cuts off the last
        // character. Setting the kind to 1 forces the list download whatever the server answered.
        UpgradeUrl = LocalAppConfig::UseLocalHotfixUrl + "/";
        upgradeResponse->upgrade = 1;
    } else {
        UpgradeUrl = upgradeResponse->url;
    }
    if (!upgradeResponse->support_email.empty()) {
        SetSupportEmail(upgradeResponse->support_email);
        // Stored as well as applied; an answer without an address leaves the stored one untouched.
        TheEngine().Preferences().SetString(PrefSupportEmail, upgradeResponse->support_email);
    }
    // Widened before multiplying: a time of 1,700,000,000 seconds becomes 1,700,000,000,000 ms,
    // far beyond 32 bits.
    const std::int64_t ms = static_cast<std::int64_t>(_Response.time) * 1000;
    SDKInstance::SetTACalibrateTime(ms);
    SDKInstance::SendTAEvent("app_start", std::nullopt);
    SDKInstance::SendTAEvent("loading_start", std::nullopt);
    OnStartUpgrade();
}

// Chooses the path by upgrade kind. 1 and 4 fetch the resource list, and 4 may put its question
// afterwards, in OnRequestedABList. 2 offers only the way out to the address. 3 asks at most once
// a day and otherwise goes straight to the files without a list, as does any other value.
void VersionUpdater::OnStartUpgrade() {
    const int upgrade = upgradeResponse ? upgradeResponse->upgrade : 0;
    switch (upgrade) {
        case 1:
        case 4:
            StartRequestABList(UpgradeUrl);
            break;
        case 2:
            messageBox.ShowOK(GetLanString(20023), [this](std::any) { OpenUrlAndQuitApp(UpgradeUrl); });
            break;
        case 3:
            if (NeedVerUpdateAsdk()) {
                messageBox.Show(
                    GetLanString(20022), [this](std::any) { OpenUrlAndQuitApp(UpgradeUrl); },
                    [this](std::any) { StartTask(StartExtractFiles()); });
            } else {
                StartTask(StartExtractFiles());
            }
            break;
        default:
            StartTask(StartExtractFiles());
            break;
    }
}

// ---- Resource list -------------------------------------------------------------------------------

void VersionUpdater::StartRequestABList(const std::string& _url) {
    // Removes one character without looking at it, so the address must end in a slash: "a/b/"
    // becomes "a/b", and the list is then asked for at "a/b/ablist.txt". An empty address is
    // guarded because size() - 1 would wrap around.
    UpgradeUrlHotfix = _url.empty() ? std::string() : _url.substr(0, _url.size() - 1);
    WebRequestAnalyzer::Add("download_ablist", 30, 0, nullptr);
    StartTask(RequestABList());
}

platform::FrameTask VersionUpdater::RequestABList() {
    Log::Info("=========================下载热更信息文件=========================");
    const std::string url = UpgradeUrlHotfix + "/ablist.txt";
    // The opening of every failure message in this task. OnRequestABListFail rebuilds the same
    // text to cut the error out again, so the two must be changed together.
    const std::string failed = "[下载热更信息文件【失败】 :" + url + " , ";
    // The list and its signature make one attempt: whichever of them fails, the next attempt (both
    // again) waits the pause abListRetry draws.
    for (;;) {
        if (NoNetwork()) {
            SetDescTextNew(20000, false);
            co_await platform::WaitSeconds(1);
            continue;
        }
        if (const auto allowed = ReleaseTrust::TryCheckServerUrl(url); !allowed) {
            OnRequestABListFail(failed + allowed.error().message + "]");
            co_await abListRetry.Pause();
            continue;
        }
        platform::WebRequestOptions options = NetWork::WebClient::GetOptions(url, 30);
        options.maxBodyBytes = kMaxListBytes;
        auto request = NetWork::WebClient::Get().Send(std::move(options));
        co_await platform::WaitFor(request);
        if (!request->Succeeded()) {
            OnRequestABListFail(failed + RequestErrorText(*request) + "]");
            co_await abListRetry.Pause();
            continue;
        }
        // Split on the pool: a list of some hundred thousand lines takes longer than a frame.
        auto split = StartPoolWork([request] { return std::optional(SplitListLines(request->Body())); });
        co_await platform::WaitFor(split);
        // No result means the work did not deliver one; it is handled as a failed attempt instead
        // of being read as an empty list.
        if (!split->result) {
            OnRequestABListFail(failed + "the list could not be split]");
            co_await abListRetry.Pause();
            continue;
        }
        NameList lines = std::move(*split->result);
        split.reset();
        // A list of exactly kMaxListLines lines is still accepted.
        if (lines.size() > kMaxListLines) {
            OnRequestABListFail(failed +
                                Log::Format("{0} lines, more than the limit of {1}", lines.size(), kMaxListLines) + "]");
            co_await abListRetry.Pause();
            continue;
        }
        // The list is used only when the publisher's statement beside it, signed by a key the package
        // trusts, names this list, this package and a release no older than the installed one, and has
        // not expired; any other list is a failed list, retried like one, and nothing it names is
        // installed.
        if (ReleaseTrust::RequiresListSignature()) {
            platform::WebRequestOptions signatureOptions =
                NetWork::WebClient::GetOptions(UpgradeUrlHotfix + "/" + kListSignatureFileName, 30);
            signatureOptions.maxBodyBytes = kMaxListSignatureBytes;
            auto signature = NetWork::WebClient::Get().Send(std::move(signatureOptions));
            co_await platform::WaitFor(signature);
            if (!signature->Succeeded()) {
                OnRequestABListFail(failed + kListSignatureFileName + ": " + RequestErrorText(*signature) + "]");
                co_await abListRetry.Pause();
                continue;
            }
            // Hashing the whole list is checked on the pool too.
            auto check = StartPoolWork([request, signature] {
                return std::optional(ReleaseTrust::TryCheckList(request->Body(), signature->Body()));
            });
            co_await platform::WaitFor(check);
            if (!check->result) {
                OnRequestABListFail(failed + "签名校验失败 (signature refused): the check did not finish]");
                co_await abListRetry.Pause();
                continue;
            }
            // Two layers are unwrapped here: the outer optional says whether the work finished,
            // the inner result whether the statement was accepted. The sequence below is taken
            // only after both have been tested.
            if (const auto& trusted = *check->result; !trusted) {
                OnRequestABListFail(failed + "签名校验失败 (signature refused): " + trusted.error().message + "]");
                co_await abListRetry.Pause();
                continue;
            }
            acceptedReleaseSequence = **check->result;
        } else {
            Log::Warning("VersionUpdater: unsigned development release: ablist.txt is used without a signature check");
        }
        // Ends the run of failures and closes the analyzer entry only now, after the signature
        // step, so a list with a refused signature never counts as a success.
        abListRetry.Succeeded();
        WebRequestAnalyzer::Remove("download_ablist", "[下载热更信息文件【成功】 :" + url + "]");
        // A release whose module failed its starts is not installed again: the start goes on with
        // what is in place (the package's own files) and hands over without downloading.
        auto identity = StartPoolWork([request, folder = TheEngine().PersistentDataPath()] {
            std::string id = LaunchHealth::ReleaseIdOf(request->Body());
            // Looked up before `id` is moved into the pair; the other way round the lookup would
            // see a moved-from string.
            const bool setAside = LaunchHealth::IsSetAside(folder, id);
            return std::optional(std::pair(std::move(id), setAside));
        });
        co_await platform::WaitFor(identity);
        // Without a result both members keep the values they had.
        if (identity->result) std::tie(listRelease, listSetAside) = *identity->result;
        if (listSetAside) {
            Log::Warning("VersionUpdater: the server offers release " + listRelease +
                         ", which was set aside (its module did not reach GameInited); nothing of it is installed, "
                         "the package's module stays");
        } else {
            Log::Info(BriefJoin(lines, "\n"));
            // Moved only after the log line has read `lines`. For a release set aside this
            // assignment is skipped, so none of its names reach ABListLines.
            ABListLines = std::move(lines);
        }
        // Set in both cases, including for a release set aside: it says that the list was
        // received, not that it will be installed.
        abListArrived = true;
        OnRequestedABList();
        co_return;
    }
}

void VersionUpdater::OnRequestABListFail(const std::string& msg) {
    WebRequestAnalyzer::AddInfo("download_ablist", msg);
    // msg is "[下载热更信息文件【失败】 :URL , ERROR]": the attempt's line names the two apart.
    const std::string url = UpgradeUrlHotfix + "/ablist.txt";
    const std::string head = "[下载热更信息文件【失败】 :" + url + " , ";
    // Strips the head and the closing bracket: "[... :URL , timeout]" yields "timeout". The final
    // - 1 accounts for the bracket, and a message of another form is passed on whole.
    const std::string error =
        msg.starts_with(head) && msg.ends_with("]") ? msg.substr(head.size(), msg.size() - head.size() - 1) : msg;
    if (abListRetry.Failed(msg, url, error)) Log::Warning(msg);
}

// Continues once the list is settled. Kind 4 puts the same once-a-day question as kind 3, only
// after the download; the kind is tested first so that other kinds do not use up the day in
// NeedVerUpdateAsdk.
void VersionUpdater::OnRequestedABList() {
    const int upgrade = upgradeResponse ? upgradeResponse->upgrade : 0;
    if (upgrade == 4 && NeedVerUpdateAsdk()) {
        messageBox.Show(
            GetLanString(20022), [this](std::any) { OpenUrlAndQuitApp(UpgradeUrl); },
            [this](std::any) { StartTask(StartExtractFiles()); });
        return;
    }
    StartTask(StartExtractFiles());
}

void VersionUpdater::OpenUrlAndQuitApp(const std::string& _url) {
    Log::Info("=========================应用即将更新，自动关闭=========================");
    TheEngine().RequestQuit();
    TheEngine().OpenURL(_url);
}

// Quits after a short delay through the method registered in OnWake, so the button callback that
// calls it can return first.
void VersionUpdater::OnQuitApp() { Invoke("RealQuitApp", 0.1f); }

void VersionUpdater::RealQuitApp() { TheEngine().RequestQuit(); }

// ---- Hand-over -----------------------------------------------------------------------------------

void VersionUpdater::GoEnterpoint() {
    Log::Info("VersionUpdater GoEnterpoint");
    // Set before the lookups, so it holds even when one of them fails and nothing is started.
    handedOver = true;
    auto* host = TheEngine().FindIncludingInactive("MainHostObject");
    if (!host) {
        Log::Warning("VersionUpdater: scene object MainHostObject not found; the SDK layer and the module are not started");
        return;
    }
    // The type is found by name at run time, so this code needs no header of the component that
    // takes over.
    const auto* type = platform::ComponentRegistry::Find("EnterpointSelecter");
    if (!type) {
        Log::Warning("VersionUpdater: component type EnterpointSelecter is not registered");
        return;
    }
    // Adding the component is the hand-over itself; nothing else is called on it here.
    host->AddComponent(type->Create(), "EnterpointSelecter");
}

platform::FrameTask VersionUpdater::DelayGoEnterpoint() {
    float t = 0;
    while (t < 1) {
        co_await platform::EndOfFrame();
        // Adds up frame times and stops at exactly 1, so the bar runs from about CopyPer to
        // CopyPer + UpdatePer and cannot overshoot after a long frame. At t = 0.5 it stands at
        // CopyPer plus half of UpdatePer.
        t = std::min(t + TheEngine().DeltaTime(), 1.0f);
        UpdateProgressBox(t / 1 * UpdatePer + CopyPer);
    }
    UpdateProgressBox(0.6f);
    GoEnterpoint();
}

}  // namespace Redizad
