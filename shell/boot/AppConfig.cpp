/*
 * Turns the JSON configuration record into an AppConfig, publishes it as the shared instance and
 * picks the game-server entry that matches the current identifier key. Init and InitClear both end
 * in Load, which fetches the record from the engine, passes it to FromJson and replaces `inst`
 * only if the whole record parsed. FromJson reads members through FieldReader, which gathers
 * problems in one string so that a single error can list them together. Selection happens on
 * demand: SelectedEntry asks selectedGS, which asks IdentifierKey, and both answers are cached
 * until InitClear drops them.
 */
#include "AppConfig.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/PreferenceStore.h"
#include "shell/boot/LocalAppConfig.h"
#include "shell/sdk/SDKInstance.h"

namespace {

using platform::Json;

constexpr const char* kBanner = "=========================加载配置=========================";

// Reads member `key` of `object` into `out` when present; a present member of the wrong type is
// recorded in `problems`. null counts as absent, as the record's authoring tool writes unset texts.
class FieldReader {
public:
    // Keeps references to `object` and `problems`, so both must outlive the reader. `where` is the
    // path put before the key in messages, as in "gameSrevers[2].ip has the wrong type".
    FieldReader(const Json& object, std::string where, std::string& problems)
        : object(object), where(std::move(where)), problems(problems) {}

    // The type of `out` selects the Read overload and with it the accepted JSON type. An absent or
    // null member leaves `out` untouched, so the default from the struct's initializer stands.
    template <class T>
    void operator()(const char* key, T& out) {
        auto it = object.find(key);
        if (it == object.end() || it->is_null()) return;
        if (!Read(*it, out)) problems += where + "." + key + " has the wrong type; ";
    }

private:
    static bool Read(const Json& v, std::string& out) {
        if (!v.is_string()) return false;
        out = v.get<std::string>();
        return true;
    }
    static bool Read(const Json& v, std::optional<std::string>& out) {
        if (!v.is_string()) return false;
        out = v.get<std::string>();
        return true;
    }
    static bool Read(const Json& v, bool& out) {
        if (!v.is_boolean()) return false;
        out = v.get<bool>();
        return true;
    }
    // Accepts integers only, so 1.0 and "1" are refused. The value is read as long long first so
    // that 2147483648 is reported as a wrong type and not narrowed to a negative number.
    static bool Read(const Json& v, std::int32_t& out) {
        if (!v.is_number_integer()) return false;
        const auto n = v.get<long long>();
        if (n < INT32_MIN || n > INT32_MAX) return false;
        out = static_cast<std::int32_t>(n);
        return true;
    }
    // One bad element fails the whole member and may leave `out` half filled. That does no harm
    // here, since the recorded problem makes FromJson discard the config.
    static bool Read(const Json& v, std::vector<std::int32_t>& out) {
        if (!v.is_array()) return false;
        out.clear();
        for (const auto& e : v) {
            std::int32_t n = 0;
            if (!Read(e, n)) return false;
            out.push_back(n);
        }
        return true;
    }
    // Enums are stored as numbers in the record, so they go through the int32 overload and its
    // range check; an enumerator's name as text is refused.
    template <class E>
        requires std::is_enum_v<E>
    static bool Read(const Json& v, E& out) {
        std::int32_t n = 0;
        if (!Read(v, n)) return false;
        out = static_cast<E>(n);
        return true;
    }

    const Json& object;
    std::string where;
    std::string& problems;
};

// A non-object element yields a default entry plus a recorded problem, which lets FromJson go on
// and report faults in later entries too.
AppConfig::GSCfg ReadEntry(const Json& json, const std::string& where, std::string& problems) {
    AppConfig::GSCfg e;
    if (!json.is_object()) {
        problems += where + " is not an object; ";
        return e;
    }
    FieldReader f(json, where, problems);
    f("name", e.name);
    f("appType", e.appType);
    f("appName", e.appName);
    f("enabled", e.enabled);
    f("identifierKey", e.identifierKey);
    f("buildCode", e.buildCode);
    f("version", e.version);
    f("ip", e.ip);
    f("AUTHKEY", e.AUTHKEY);
    f("signIdentifier", e.signIdentifier);
    f("autoFitNotchScreen", e.autoFitNotchScreen);
    f("TA_EVENT_PREFIX", e.TA_EVENT_PREFIX);
    f("AF_DEV_KEY", e.AF_DEV_KEY);
    f("AF_APP_ID", e.AF_APP_ID);
    f("AF_UWP_APP_ID", e.AF_UWP_APP_ID);
    f("AF_CONVERSION_DATA", e.AF_CONVERSION_DATA);
    f("SKILLZ_URL", e.SKILLZ_URL);
    f("SKILLZ_APP_KEY", e.SKILLZ_APP_KEY);
    f("SKILLZ_SECRET_KEY", e.SKILLZ_SECRET_KEY);
    f("SKILLZ_STRING_FOR_IV", e.SKILLZ_STRING_FOR_IV);
    f("ONESIGNAL_APP_ID", e.ONESIGNAL_APP_ID);
    f("BUGLY_APP_ID", e.BUGLY_APP_ID);
    f("FACEBOOK_APP_ID", e.FACEBOOK_APP_ID);
    f("FACEBOOK_CLIENT_TOKEN", e.FACEBOOK_CLIENT_TOKEN);
    f("MerchantId", e.MerchantId);
    f("IS_TEST_APP", e.IS_TEST_APP);
    f("ExtractFileVersion", e.ExtractFileVersion);
    f("LogD", e.LogD);
    f("LogW", e.LogW);
    return e;
}

}  // namespace

std::string AppConfig::GSCfg::ToString() const {
    return "GameServer:[ " + name + " " + identifierKey + "=>" + signIdentifier + " ip=" + ip + "]";
}

// Parsing continues after a bad member, so one run reports as many problems as it can; only a
// record that is not an object stops at once. The key spellings, "gameSrevers" included, are the
// record's own and must match it exactly.
platform::Result<AppConfig> AppConfig::FromJson(const Json& json) {
    std::string problems;
    AppConfig config;
    if (!json.is_object()) return platform::Error{"the record is not a JSON object"};
    if (auto it = json.find("gameSrevers"); it != json.end() && !it->is_null()) {
        if (!it->is_array()) {
            problems += "gameSrevers is not an array; ";
        } else {
            for (std::size_t i = 0; i < it->size(); ++i) {
                config.gameSrevers.push_back(ReadEntry((*it)[i], "gameSrevers[" + std::to_string(i) + "]", problems));
            }
        }
    }
    FieldReader f(json, "cfg", problems);
    f("ABOffsetEncypt", config.ABOffsetEncypt);
    f("BuildRefreshVersionCode", config.BuildRefreshVersionCode);
    f("TestCardListIdx", config.TestCardListIdx);
    f("UseTestDeviceUID", config.UseTestDeviceUID);
    f("TestDeviceUID", config.TestDeviceUID);
    f("UseTestAccountEmail", config.UseTestAccountEmail);
    f("UseTestAccountPsw", config.UseTestAccountPsw);
    f("ForceAFOrganic", config.ForceAFOrganic);
    f("GuideAB", config.GuideAB);
    f("SkipAutoPopUI", config.SkipAutoPopUI);
    f("SkipGameGuide", config.SkipGameGuide);
    f("SkipChargeGuide", config.SkipChargeGuide);
    f("ForceRecordGameVideo", config.ForceRecordGameVideo);
    if (auto it = json.find("TestCardLists"); it != json.end() && !it->is_null()) {
        if (!it->is_array()) {
            problems += "TestCardLists is not an array; ";
        } else {
            for (const auto& e : *it) {
                TestCardList list;
                if (e.is_object()) {
                    FieldReader lf(e, "TestCardLists[]", problems);
                    lf("name", list.name);
                    lf("list", list.list);
                }
                // An element that is not an object still adds a default list, without a recorded
                // problem, so the lists after it keep their positions.
                config.TestCardLists.push_back(std::move(list));
            }
        }
    }
    // The section is optional: when it is missing or not an object, `UIIDFix` keeps its initial
    // value. Once it is an object, a member of the wrong type fails the record like any other.
    if (auto it = json.find("UIIDFix"); it != json.end() && it->is_object()) {
        UIIds ids;
        FieldReader uf(*it, "UIIDFix", problems);
        uf("ChargeBuyIds", ids.ChargeBuyIds);
        uf("ChargeBuyRankId", ids.ChargeBuyRankId);
        uf("ChargeSailId", ids.ChargeSailId);
        uf("TaskIds", ids.TaskIds);
        uf("ChargeChoiceId", ids.ChargeChoiceId);
        uf("ChargeUnlockId", ids.ChargeUnlockId);
        uf("GrowthId", ids.GrowthId);
        uf("CollectId", ids.CollectId);
        uf("LotterycardId", ids.LotterycardId);
        uf("VoteId", ids.VoteId);
        config.UIIDFix = std::move(ids);
    }
    // Every problem ends in "; ", so cutting two characters removes the last separator. Any
    // problem at all rejects the record, and a partly read config is never returned.
    if (!problems.empty()) return platform::Error{problems.substr(0, problems.size() - 2)};
    return config;
}

// On failure `inst` keeps the configuration it had, and `loadError` holds the message that was
// logged. On success the error is cleared and a new object replaces the old one, so holders of the
// earlier shared pointer still see the earlier values.
bool AppConfig::Load() {
    auto& engine = platform::Engine::Get();
    const std::string file = (engine.PackagePath() / "records" / (std::string(cfg_name) + ".json")).string();
    auto json = engine.LoadRecord(cfg_name);
    auto config = json ? FromJson(*json) : platform::Result<AppConfig>(json.error());
    if (!config) {
        loadError = "AppConfig: the configuration record \"cfg\" (" + file + ") cannot be loaded: " +
                    config.error().message;
        platform::Log::Error(loadError);
        return false;
    }
    loadError.clear();
    inst = std::make_shared<AppConfig>(std::move(*config));
    platform::Log::Info(inst->ToString());
    return true;
}

bool AppConfig::Init() {
    platform::Log::Info(kBanner);
    return Load();
}

bool AppConfig::InitClear() {
    platform::Log::Info(kBanner);
    // Dropped before loading, so that the next lookup works out the key again and searches the new
    // record. An index cached from the old record could point at a different entry in the new one.
    _selectedGS = -1;
    _IdentifierKey.clear();
    reportedMissingKey.clear();
    return Load();
}

// The first non-empty source wins: the fixed bundle id, then the stored preference, then the
// application's package id. The result is cached, so a preference changed later has no effect
// until the cache is cleared. An empty result is not kept, and the next call tries the sources
// again.
std::string AppConfig::IdentifierKey() {
    if (_IdentifierKey.empty()) {
        std::string key = Redizad::LocalAppConfig::FixedAppconfigBundleId;
        if (key.empty()) key = platform::Engine::Get().Preferences().GetString(ConsoleIdentifierKey, "");
        if (key.empty()) key = platform::Engine::Get().App().packageId;
        _IdentifierKey = key;
    }
    return _IdentifierKey;
}

std::int32_t AppConfig::selectedGS() const {
    if (_selectedGS < 0) {
        const std::string key = IdentifierKey();
        for (std::size_t i = 0; i < gameSrevers.size(); ++i) {
            // The scan does not stop at a match, so the last one wins: if enabled entries 0 and 2
            // both carry the key, the result is 2.
            if (gameSrevers[i].enabled && gameSrevers[i].identifierKey == key) _selectedGS = static_cast<std::int32_t>(i);
        }
        // A miss is not cached, so each call searches again. Remembering the reported key keeps
        // those repeats from logging the same error every time.
        if (_selectedGS < 0 && reportedMissingKey != key) {
            reportedMissingKey = key;
            std::string known;
            for (const auto& id : GSIdentifiers()) known += (known.empty() ? "" : ", ") + id;
            platform::Log::Error("AppConfig: no enabled game-server entry has the identifier key \"" + key +
                                 "\"; enabled identifiers: [" + known + "]");
        }
    }
    return _selectedGS;
}

std::vector<std::string> AppConfig::GSIdentifiers() const {
    std::vector<std::string> out;
    for (const auto& e : gameSrevers) {
        if (e.enabled) out.push_back(e.identifierKey);
    }
    return out;
}

// Returns an empty static entry when nothing matches, so callers get a valid reference in either
// case. A matched entry lives in this object's vector, so the reference must not be used after
// this AppConfig is gone.
const AppConfig::GSCfg& AppConfig::SelectedEntry() const {
    static const GSCfg none;
    const auto index = selectedGS();
    // The upper bound matters because the index may come from the cache and not from a search of
    // this object's list.
    if (index < 0 || index >= static_cast<std::int32_t>(gameSrevers.size())) return none;
    return gameSrevers[static_cast<std::size_t>(index)];
}

// A positive local value overrides the record; zero or less falls through to the selected entry,
// or to the default entry's value when none matches.
std::int32_t AppConfig::ExtractFileVersion() const {
    if (Redizad::LocalAppConfig::ExtractFileVersion > 0) return Redizad::LocalAppConfig::ExtractFileVersion;
    return SelectedEntry().ExtractFileVersion;
}

std::string AppConfig::ToString() const {
    return platform::Log::Format("<color=yellow>identifier={0} Build={1}</color>",
                                 platform::Engine::Get().App().packageId, Redizad::SDKInstance::GetAppBuildCode());
}

std::string AppConfig::toStringEx() const {
    return platform::Log::Format("版本号:【{0}】", Redizad::SDKInstance::GetAppBuildCode());
}

// Puts back the initial values of State as a whole and, unlike InitClear, loads nothing
// afterwards.
void AppConfig::ResetForTests() { state = State{}; }
