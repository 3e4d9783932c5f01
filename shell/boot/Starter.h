#pragma once
// The boot component on the first scene. On creation it sets the process-wide options (region and
// English culture, HTTP client settings, screen never sleeps) and runs the start-up chain: "config.txt"
// -> the "cfg" record and the game-server entry -> camera fix, device identifier, crash reporting ->
// early upgrade check, and meanwhile the start-up bundles from "abs0.zip" -> the update screen
// "VersionUpdater". A persistent data folder that cannot be written, a missing "cfg", no matching
// game-server entry, or no usable update screen bundle (a damaged or short "abs0.zip") stops boot with
// BootFailure() set, naming the path and the reason (the desktop host exits non-zero on it); other
// start-up bundles missing from "abs0.zip" are logged and boot goes on with those that exist.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Signal.h"
#include "platform/engine/Component.h"

namespace platform {
class ResourceBundle;
struct SpriteAtlas;
}  // namespace platform

namespace Redizad {

class Starter : public platform::Component {
public:
    static constexpr const char* PrefLanguageId = "_LanguageId_";
    static constexpr const char* ButtonSoundPlayer = "ButtonSoundPlayer";
    static constexpr const char* vu_SpriteAtlasVersionUpdater = "vu_SpriteAtlasVersionUpdater";
    static constexpr const char* VersionUpdater = "VersionUpdater";

    // ---- Process-wide state ---------------------------------------------------------------------
    // Process-wide values with their initial values, named once; tests reset them with `state = State{}`.
    struct State {
        std::int32_t selectedLanId = 0;
        std::string deviceUID;
        bool InitedInitCurrentRegion = false;
        bool initedHttpClient = false;
        bool IsPreGetUpgrade = false;
        std::string PreGetUpgradeText;
        std::string unZipProblem;
        std::string bootFailure;
        std::shared_ptr<platform::ResourceBundle> atlasBundle;
    };
    static State state;
    static inline std::int32_t& selectedLanId = state.selectedLanId;
    static inline std::string& deviceUID = state.deviceUID;
    static inline bool& InitedInitCurrentRegion = state.InitedInitCurrentRegion;
    static inline bool& initedHttpClient = state.initedHttpClient;
    static inline const std::array<std::string, 3> needDecompressObjects{ButtonSoundPlayer, vu_SpriteAtlasVersionUpdater,
                                                                          VersionUpdater};
    // Written by the unpacking worker, read by the frame loop once per frame; only counts down.
    static inline std::atomic<std::int32_t> waitUnZipCount{needDecompressObjects.size()};
    static inline bool& IsPreGetUpgrade = state.IsPreGetUpgrade;
    static inline std::string& PreGetUpgradeText = state.PreGetUpgradeText;
    // Why unpacking "abs0.zip" ended early, or empty. The worker writes it before it sets
    // waitUnZipCount to 0; the frame loop reads it only after seeing that.
    static inline std::string& unZipProblem = state.unZipProblem;

    static std::string CurrentRegionName();
    // Why boot stopped, or empty while it runs normally.
    static const std::string& BootFailure() { return bootFailure; }
    static bool HasBootFailed() { return !bootFailure.empty(); }

    static void InitCurrentRegion();
    static void InitHttpClient();
    static std::uint64_t OffsetEncyptLength(const std::string& name);
    static std::string GetFilePersistentDataPath(const std::string& file);
    static void ResetForTests();

    // ---- Component --------------------------------------------------------------------------------
    void OnWake() override;
    void OnDestroyed() override;

    platform::FrameTask Init();
    // Sends the early upgrade-check request (statics only: its answer may outlive the component).
    static void PreGetUpgrade();
    // Takes in the early upgrade-check answer: keeps its text for the update screen (which parses it
    // again and reports what is wrong with it) and applies its service settings and server time.
    static void ReadPreGetUpgradeAnswer(std::string body);
    platform::FrameTask EnterDecompressedObjects();
    platform::FrameTask UnZipAssetsBundles(bool forceUnzip);
    void AsyncUnZipAssetsBundles(std::shared_ptr<const std::string> buffer, bool forceUnzip);
    void AsyncLoadObject(const std::string& filename);
    platform::FrameTask AsyncLoadAB(std::string filename);
    void LoadObject(const std::string& filename);
    void LoadAB(const std::string& filename);
    platform::FrameTask StartDecompressObject(std::string filename);
    platform::FrameTask UnloadAb(std::shared_ptr<platform::ResourceBundle> bundle);
    void RequestAtlas(const std::string& _tag, const std::function<void(std::shared_ptr<const platform::SpriteAtlas>)>& callback);
    void AtlasRegistered(const platform::SpriteAtlas& spriteAtlas);
    void OnLowMemory();

private:
    void Fail(const std::string& message);
    // A start-up object that cannot be loaded: a boot failure for the update screen, a log line otherwise.
    void LoadFailed(const std::string& filename, const std::string& message);
    platform::SceneObject* InstantiateFrom(platform::ResourceBundle& bundle, const std::string& name);

    static inline std::string& bootFailure = state.bootFailure;
    static inline std::shared_ptr<platform::ResourceBundle>& atlasBundle = state.atlasBundle;
    platform::Subscription lowMemoryListener;
    platform::Subscription atlasRequestHandler;
    platform::Subscription atlasRegisteredHandler;
};

inline Starter::State Starter::state;

}  // namespace Redizad
