#pragma once
// The build's configuration record "cfg": the game-server entries of this build, the keys of the
// outside services per entry, and switches for the shell and the module. Loaded once at boot into the
// process-wide AppConfig::inst; exactly one enabled entry is selected per process by IdentifierKey().
// When no enabled entry matches, selectedGS() is -1 and the per-entry getters read an empty entry
// (never past the array); boot reports that case and stops.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/Json.h"

enum class AppConfigAB { Null = 0, A = 1, B = 2 };
enum class AppConfigAFOrganic { Null = 0, Organic = 1, NonOrganic = 2 };
enum class PlatformAppName { Brivo = 0, Quelt = 1 };

class AppConfig {
public:
    struct BaseCfg {
        std::string name;
        std::string appType;
        PlatformAppName appName = PlatformAppName::Brivo;
        bool enabled = false;
        std::string identifierKey;
        std::int32_t buildCode = 0;
        std::string version;
        std::string ip;
        std::string AUTHKEY;
    };
    struct GSCfg : BaseCfg {
        std::string signIdentifier;
        bool autoFitNotchScreen = false;
        std::string TA_EVENT_PREFIX;
        std::string AF_DEV_KEY;
        std::string AF_APP_ID;
        std::string AF_UWP_APP_ID;
        bool AF_CONVERSION_DATA = false;
        std::string SKILLZ_URL;
        std::string SKILLZ_APP_KEY;
        std::string SKILLZ_SECRET_KEY;
        std::string SKILLZ_STRING_FOR_IV;
        std::string ONESIGNAL_APP_ID;
        std::string BUGLY_APP_ID;
        std::string FACEBOOK_APP_ID;
        std::string FACEBOOK_CLIENT_TOKEN;
        std::string MerchantId;
        bool IS_TEST_APP = false;
        std::int32_t ExtractFileVersion = 0;
        bool LogD = false;
        bool LogW = false;

        std::string ToString() const;
    };
    struct TestCardList {
        std::string name;
        std::string list;
    };
    struct UIIds {
        std::vector<std::int32_t> ChargeBuyIds;
        std::int32_t ChargeBuyRankId = 0;
        std::int32_t ChargeSailId = 0;
        std::vector<std::int32_t> TaskIds;
        std::int32_t ChargeChoiceId = 0;
        std::int32_t ChargeUnlockId = 0;
        std::int32_t GrowthId = 0;
        std::int32_t CollectId = 0;
        std::int32_t LotterycardId = 0;
        std::int32_t VoteId = 0;
    };

    // ---- Record fields ------------------------------------------------------------------------------
    std::vector<GSCfg> gameSrevers;
    bool ABOffsetEncypt = true;
    bool BuildRefreshVersionCode = true;
    std::int32_t TestCardListIdx = 0;
    std::vector<TestCardList> TestCardLists;
    bool UseTestDeviceUID = false;
    std::string TestDeviceUID = "100001";
    std::optional<std::string> UseTestAccountEmail;
    std::optional<std::string> UseTestAccountPsw;
    AppConfigAFOrganic ForceAFOrganic = AppConfigAFOrganic::Null;
    AppConfigAB GuideAB = AppConfigAB::B;
    bool SkipAutoPopUI = false;
    bool SkipGameGuide = false;
    bool SkipChargeGuide = false;
    bool ForceRecordGameVideo = false;
    std::optional<UIIds> UIIDFix;

    // ---- Constants ----------------------------------------------------------------------------------
    static constexpr const char* DLLName = "hotfix";
    static constexpr const char* EnterpointClass = "Hotfix.AppEnterPoint";
    static constexpr const char* EnterpointMethod = "Run";
    static constexpr const char* DispatchEventMethod = "OnReceiveDispatchEvent";
    static constexpr const char* ConsoleIdentifierKey = "_CSIdentifierKey_";
    static constexpr const char* cfg_name = "cfg";

    // ---- Process-wide state -------------------------------------------------------------------------
    static inline const std::vector<std::string> branches{"debug", "release"};
    static inline const std::vector<std::string> platforms{"ios", "android"};
    // Process-wide values with their initial values, named once; tests reset them with `state = State{}`.
    struct State {
        std::shared_ptr<AppConfig> inst;
        std::string _IdentifierKey;
        std::int32_t _selectedGS = -1;
        std::string loadError;
        std::string reportedMissingKey;  // the key whose failed selection was last logged
    };
    static State state;
    static inline std::shared_ptr<AppConfig>& inst = state.inst;

    // Loads "cfg" into inst and logs it. False (with an error naming the file) when the record is
    // missing or unreadable; inst then stays as it was.
    static bool Init();
    // Drops the selection caches and loads "cfg" again (after the identifier key has changed).
    static bool InitClear();
    static std::string IdentifierKey();
    // The reason of the last failed Init, empty after a successful one.
    static const std::string& LoadError() { return loadError; }
    static void ResetForTests();

    // Parses the stored form; fails (naming every bad field) when it is not a record of this shape.
    static platform::Result<AppConfig> FromJson(const platform::Json& json);

    // ---- Selected entry -----------------------------------------------------------------------------
    std::int32_t selectedGS() const;
    std::vector<std::string> GSIdentifiers() const;
    const GSCfg& SelectedEntry() const;

    const std::string& target_APPTYPE() const { return SelectedEntry().appType; }
    PlatformAppName target_APPNAME() const { return SelectedEntry().appName; }
    std::int32_t target_buildCode() const { return SelectedEntry().buildCode; }
    const std::string& target_version() const { return SelectedEntry().version; }
    const std::string& target_GSURL() const { return SelectedEntry().ip; }
    const std::string& targetAUTHKEY() const { return SelectedEntry().AUTHKEY; }
    const std::string& targetSignIdentifier() const { return SelectedEntry().signIdentifier; }
    bool targetAutoFitNotchScreen() const { return SelectedEntry().autoFitNotchScreen; }
    const std::string& target_TA_EVENT_PREFIX() const { return SelectedEntry().TA_EVENT_PREFIX; }
    const std::string& AF_DEV_KEY() const { return SelectedEntry().AF_DEV_KEY; }
    const std::string& AF_APP_ID() const { return SelectedEntry().AF_APP_ID; }
    const std::string& AF_UWP_APP_ID() const { return SelectedEntry().AF_UWP_APP_ID; }
    bool AF_CONVERSION_DATA() const { return SelectedEntry().AF_CONVERSION_DATA; }
    const std::string& SKILLZ_URL() const { return SelectedEntry().SKILLZ_URL; }
    const std::string& SKILLZ_APP_KEY() const { return SelectedEntry().SKILLZ_APP_KEY; }
    const std::string& SKILLZ_SECRET_KEY() const { return SelectedEntry().SKILLZ_SECRET_KEY; }
    const std::string& SKILLZ_STRING_FOR_IV() const { return SelectedEntry().SKILLZ_STRING_FOR_IV; }
    const std::string& ONESIGNAL_APP_ID() const { return SelectedEntry().ONESIGNAL_APP_ID; }
    const std::string& BUGLY_APP_ID() const { return SelectedEntry().BUGLY_APP_ID; }
    const std::string& FACEBOOK_APP_ID() const { return SelectedEntry().FACEBOOK_APP_ID; }
    const std::string& FACEBOOK_CLIENT_TOKEN() const { return SelectedEntry().FACEBOOK_CLIENT_TOKEN; }
    const std::string& MerchantId() const { return SelectedEntry().MerchantId; }
    bool IS_TEST_APP() const { return SelectedEntry().IS_TEST_APP; }
    bool LogD() const { return SelectedEntry().LogD; }
    bool LogW() const { return SelectedEntry().LogW; }
    std::int32_t ExtractFileVersion() const;

    std::string ToString() const;
    std::string toStringEx() const;

private:
    static bool Load();
    static inline std::string& _IdentifierKey = state._IdentifierKey;
    static inline std::int32_t& _selectedGS = state._selectedGS;
    static inline std::string& loadError = state.loadError;
    static inline std::string& reportedMissingKey = state.reportedMissingKey;
};

inline AppConfig::State AppConfig::state;
