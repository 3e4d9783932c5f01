#pragma once
// The update screen's component: runs the update pipeline when it starts (upgrade check, resource
// list, extraction of "abs1.zip", download plan, downloads) and hands over to the SDK layer and the
// module at the end. The screen members (status line, progress box, message box) keep plain state
// that the on-screen objects follow. Failures never stop the pipeline: network steps retry, a broken
// shipped archive is logged and the downloads fetch what is missing.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/RepeatedLines.h"
#include "platform/core/Signal.h"
#include "platform/engine/Component.h"
#include "platform/ui/ObjectRef.h"
#include "shell/net/RequestRetry.h"
#include "shell/update/HotfixFile.h"
#include "shell/update/UpgradeResponse.h"
#include "shell/update/VersionMsgBox.h"

namespace platform {
class WebRequest;
namespace ui {
class Slider;
class Text;
}  // namespace ui
namespace media {
class SkeletonGraphic;
struct TrackEntry;
}  // namespace media
}  // namespace platform

namespace Redizad {

class QuitBoxUI;

class VersionUpdater : public platform::Component {
public:
    using HotfixFile = Redizad::HotfixFile;

    // The screen's language table: text by id for the selected language.
    struct LanTexts {
        static constexpr char FLAG_COMMENT = '#';
        static constexpr char FLAG_FIELD = '$';
        static constexpr char FLAG_DEFINE = '@';
        static constexpr char SPLIT_CHAR = '\t';
        std::int32_t id = 0;  // not used
        std::map<std::int32_t, std::string> languages;

        // Lines split at CR/LF; comment, field and definition lines and blank ones skipped; the
        // others are TAB fields (empty ones kept): the id, then one text per language, of which
        // field `column` is taken. Lines without an integer id or without that field are logged
        // and skipped.
        static LanTexts Parse(std::string_view text, std::size_t column);
    };

    static constexpr float CopyPer = 0.2f;
    static constexpr float UpdatePer = 0.4f;
    static constexpr float kVirtualSpeedMbPerSecond = 0.3f;
    static constexpr const char* PrefVersion = "_PrefVersion_";
    static constexpr const char* PrefExtractFileVersion = "_ExtractFileVersio_";
    static constexpr const char* PrefSupportEmail = "_SupportEmail_";
    static constexpr const char* PrefVerUpdateAsdkDay = "VerUpdateAsdkDay_Bulid";
    // What failed downloads pass to the request analyzer: each failure text cut to the first, and no
    // more than the second between two of its reports (the status text it asks for comes on top).
    static constexpr std::size_t kDownloadFailureInfoBytes = 2 * 1024;
    static constexpr std::size_t kDownloadInfoBytesPerReport = 8 * 1024;
    // Bodies held in memory: the upgrade answer and the server's resource list. A longer body, or a
    // list of more lines, fails its request, which is retried like any failure. A real game lists up to
    // some hundred thousand files, about 100 bytes a line.
    static constexpr std::uint64_t kMaxUpgradeAnswerBytes = 2 * 1024 * 1024;
    static constexpr std::uint64_t kMaxListBytes = 32 * 1024 * 1024;
    static constexpr std::size_t kMaxListLines = 200000;

    // ---- Process-wide --------------------------------------------------------------------------
    // Process-wide values with their initial values, named once; tests reset them with `state = State{}`.
    struct State {
        VersionUpdater* Inst = nullptr;
        VersionMsgBox* versionMsgBox = nullptr;
        QuitBoxUI* quitMsgBox = nullptr;
        LanTexts appLanTexts;
        bool FixedCameraViewport = false;
        std::vector<std::string> srcTipStrings;
        std::vector<std::string> leftTipStrings;
        std::string supportEmail;
    };
    static State state;
    static inline VersionUpdater*& Inst = state.Inst;
    static inline VersionMsgBox*& versionMsgBox = state.versionMsgBox;
    static inline QuitBoxUI*& quitMsgBox = state.quitMsgBox;
    static inline LanTexts& appLanTexts = state.appLanTexts;
    static inline bool& FixedCameraViewport = state.FixedCameraViewport;
    // The tip pool (texts startTipId .. endTipId-1) and the tips not drawn from it yet.
    static inline std::vector<std::string>& srcTipStrings = state.srcTipStrings;
    static inline std::vector<std::string>& leftTipStrings = state.leftTipStrings;
    // Spaces the attempts of the upgrade check and folds their failure lines; the boot's early request
    // counts as its first attempt.
    // NOTE: apart from State, whose reset by assignment g++ 12 then warns about; ResetForTests resets it.
    static inline NetWork::RequestRetry upgradeCheckRetry{"upgrade check"};
    static constexpr const char* PrefUserUid = "_pemrixg_useruid_";
    // The address from the upgrade answer, or the build's default for the app type.
    static std::string SupportEmail();
    static void SetSupportEmail(std::string value) { supportEmail = std::move(value); }
    // The logged-in user's id (0 when nobody has logged in), and its text or the device identifier.
    static std::int64_t UserId();
    static std::string UID();
    // The "mailto:" address of the support mail; SendServiceEmail opens it with the system.
    static std::string ServiceEmailUrl();
    static void SendServiceEmail();
    // Percent-encodes everything but the unreserved characters (letters, digits, "-._~") and `keep`.
    static std::string EscapeUriComponent(const std::string& text, const std::string& keep = {});
    // Draws the next tip: every tip of the pool once before any repeats.
    static std::string GenTipString();
    static void ShowQuitBoxUI();

    // The signed upgrade-check address of this attempt (a fresh timestamp and signature at each call).
    static std::string UpgradeCheckUrl();
    // The force rule: the stored build code or extraction version is lower than the current one, or a
    // set-aside release's files are still to be replaced by the package's (LaunchHealth).
    static bool IsForceCopy();
    // Letterboxes the main camera to the target aspect when the screen is wider (first call only).
    static void AutoFixCameraViewport();
    // Reading it consumes today's optional-upgrade question for this build.
    static bool NeedVerUpdateAsdk();
    static VersionMsgBox* VersionMsgBoxInst() { return versionMsgBox; }
    // Installs the downloaded package at `url` (a file path or URL) through the plug-in's installer.
    static void GoInstall(const std::string& url);
    // Where a module file is loaded from: on a device the persistent copy when it exists, otherwise the
    // package's; on the desktop always the persistent data folder.
    static std::string ToPlatformDLLPath(const std::string& filename);
    static std::int64_t GetFileSize(const std::string& filefulloath);
    static std::string GetFileHashString(const std::string& filefulloath);
    static void ResetForTests();

    // ---- Screen (plain state; the on-screen objects follow it) -----------------------------------
    std::string GetLanString(int id) const;
    void LoadLantext();
    void SetDescText(const std::string& text, bool showimg);
    void SetDescTextNew(const std::string& text, bool showimg);
    void SetDescTextNew(int _tid, bool showimg);
    void ShowProgressBox(bool show);
    void UpdateProgressBox(float per);
    void UpdateProgressBoxMuch();
    // Places the glow 5 units past the leading edge of the bar's fill.
    void SetProgressEffect();
    void OnLogoAnimationComplete(const platform::media::TrackEntry& trackEntry);
    const std::string& DescText() const { return statusLine; }
    bool SpinnerShown() const { return spinnerShown; }
    bool ProgressBoxShown() const { return progressBoxShown; }
    float ProgressValue() const { return progressValue; }
    const std::string& ProgressText() const { return progressText; }
    VersionMsgBox& MessageBox() { return messageBox; }

    // ---- Scene settings (object fields are paths relative to the screen's root) ------------------
    platform::ui::ObjectRef<platform::ui::Text> descText;
    platform::ui::SceneObjectRef imageSpiner;
    platform::ui::SceneObjectRef progressBox;
    platform::ui::ObjectRef<platform::ui::Slider> progressBoxSlider;
    platform::ui::ObjectRef<platform::ui::Text> progressBoxText;
    platform::ui::ObjectRef<platform::ui::Text> progressBoxDescText;
    float tipInterval = 1.5f;
    std::int32_t startTipId = 0;
    std::int32_t endTipId = 0;
    // The skeleton graphic of the logo; its animation state is the graphic's own.
    platform::ui::ObjectRef<platform::media::SkeletonGraphic> logoSkeleton;
    std::string appLanTextAsset;  // the language table (id TAB text ...), set in the scene
    // Or the name of the text asset that holds it, looked up among the registered bundles.
    std::string appLanTextAssetName;
    platform::SceneObject* gob_Service = nullptr;
    platform::SceneObject* eff_load_pre = nullptr;

    // ---- Pipeline --------------------------------------------------------------------------------
    void StartUpdate();
    void CheckServer();
    // `quiet`: the answer repeats the refused one before it, so its lines are not written again.
    bool UpgradeChecked(const std::string& _text, bool quiet = false);
    void GotoUpgrade(const NetWork::UpgradeResponse& _Response);
    void OnStartUpgrade();
    void OpenUrlAndQuitApp(const std::string& _url);
    void OnQuitApp();
    void RealQuitApp();

    void StartRequestABList(const std::string& _url);
    void OnRequestedABList();
    void GenNeedCopyItemsEx(bool force);
    void OnExtractFilesEnd();
    void CreateHotfixFileList(const NameList& files);
    std::string GetleftDownloadFiles() const;
    void OnHotfixEnd();
    void RecordInstalledRelease();
    void GoEnterpoint();

    // State read by tests and the screen.
    int RequestUpgradeCount = 0;
    std::optional<NetWork::UpgradeResponse::Data> upgradeResponse;
    std::string UpgradeUrl;
    std::string UpgradeUrlHotfix;
    NameList ABListLines;
    bool abListArrived = false;
    // The release sequence of the accepted statement, recorded once its files are all installed.
    std::optional<std::uint64_t> acceptedReleaseSequence;
    // The identity of the server's list (LaunchHealth::ReleaseIdOf), and whether that release is set
    // aside (then nothing of it is planned).
    std::string listRelease;
    bool listSetAside = false;
    HotfixFileList hotfixFileList;
    std::vector<HotfixFile> real_hotfixs;
    std::vector<std::string> leftDownloadFiles;
    NameList verlistFilenames;
    NameSet needCopyItemsEx;
    // Shipped-list names lying in the data folder exactly as recorded; the others are unpacked again.
    NameSet intactFiles;
    int unZipedCountSeen = 0;  // files the last extraction wrote
    bool extractionDone = false;

    int SrcHotfixFileCount = 0;
    int HotfixFileCount = 0;
    int DownloadHotfixFileIdx = 0;
    int DownloadHotfixFileCount = 0;
    // Downloads in flight at most: the build's "downloadsInFlight", read when the plan starts. With one,
    // the per-frame driver starts each file once the one before has arrived; with more, a download that
    // ends with its bytes verified starts the next planned file at once, and is committed meanwhile.
    int MaxDownloadHotfixCount = 1;
    // With several in flight: files verified and still being committed (out of flight, not arrived
    // yet), at most kCommitsPerPlace per place; and files whose commit failed, waiting for a place. The
    // bound is wide so that a slow flush of the disk lets the next flush cover more files instead of
    // holding up the downloads.
    static constexpr int kCommitsPerPlace = 32;
    int filesCommitting = 0;
    int filesAwaitingPlace = 0;
    // A download of at most kHeldBodyBytes is held in memory until its commit writes its file (creating
    // files on the transfer thread would slow every transfer). Each held download reserves its bound
    // while in flight and its body's size until its commit ends, within kMaxHeldBodyBytes; a download
    // that finds no room left goes to a temporary file as larger ones do.
    static constexpr std::uint64_t kHeldBodyBytes = 64 * 1024;
    static constexpr std::uint64_t kMaxHeldBodyBytes = 4 * 1024 * 1024;
    std::uint64_t heldBodyBytes = 0;
    // A file listed at most kHeldBodyBytes: held in memory when the budget allows (else resumable).
    static bool HeldInMemory(const HotfixFile& file);
    int HotfixFileStatus = 0;
    float allSizeMb = 0;
    float realSizeMb = 0;
    float currSizeMb = 0;
    float speedSizeMb = 0;
    bool handedOver = false;

    void OnWake() override;
    void OnStart() override;
    void OnFrame() override;
    void OnDestroyed() override;

private:
    platform::FrameTask RequestUpgradeCheck();
    platform::FrameTask RequestABList();
    platform::FrameTask LoadABListFile();
    platform::FrameTask StartExtractFiles();
    platform::FrameTask BuildPlan(NameList files);
    platform::FrameTask DownloadHotfixFile(HotfixFile _hotfix);
    // Starts planned files, in plan order, while fewer than MaxDownloadHotfixCount are in flight.
    void StartDownloads();
    // `heldPlace`: the file was still counted in flight.
    void OnHotfixFileArrived(const HotfixFile& _hotfix, bool heldPlace);
    platform::FrameTask DelayGoEnterpoint();
    // Records the completed hot update's release for the module host, then hands over.
    platform::FrameTask RecordReleaseAndGoEnterpoint();
    void StartPlan();
    // `fault` names the failure without the attempt number and the signed query (see RequestRetry).
    void OnRequestUpgradeCheckFail(const std::string& msg, const std::string& url, const std::string& error);
    void OnRequestABListFail(const std::string& msg);
    void OnDownloadHotfixFileFail(const HotfixFile& _hotfix, const std::string& msg);
    std::string DownloadStatusText() const;
    void SetupScreenObjects();
    void ShowDescObjects();
    void ShowProgressObjects();
    platform::FrameTask ShowTips();

    static inline std::string& supportEmail = state.supportEmail;
    std::string statusLine;
    bool spinnerShown = false;
    bool progressBoxShown = false;
    float progressValue = 0;
    std::string progressText = "0%";
    VersionMsgBox messageBox;
    std::uint64_t tipTask = 0;
    platform::Subscription logoListener;
    platform::Subscription serviceListener;
    double stopwatchHotfix = 0;  // start of the download step, on the unscaled clock
    NetWork::RequestRetry abListRetry{"resource list"};  // the list with its signature, as one attempt
    // Per file name: the runs of identical start and failure lines of its attempts, logged once each.
    struct DownloadLines {
        platform::RepeatedLines starts;
        platform::RepeatedLines failures;
    };
    std::map<std::string, DownloadLines> downloadLines;
    struct DownloadCommits;
    std::shared_ptr<DownloadCommits> commits;  // made with the first verified download
    std::size_t downloadInfoBytes = 0;  // failure text passed to the analyzer since its last report
};

inline VersionUpdater::State VersionUpdater::state;

}  // namespace Redizad
