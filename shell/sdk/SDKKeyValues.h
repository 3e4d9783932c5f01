#pragma once
// The outside services' settings delivered by the game server in the upgrade answer's "sdk_config".
// Process-wide, filled once: the first delivery wins, later ones are ignored. A setting that the
// delivery does not carry stays unset (nullopt); an empty text is kept as empty.
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/Json.h"

namespace Redizad {

class SDKKeyValues final {
public:
    // Takes the decoded "sdk_config" object. Null (or not an object) leaves the holder unfilled, so a
    // later delivery still fills it. Every value is converted before anything is stored, so an odd
    // value can never leave the holder half filled.
    static void Init(const platform::Json& sdk_config);

    static bool Inited() { return inited; }

    static const std::optional<std::string>& thinkDataAppId() { return values.thinkDataAppId; }
    static const std::optional<std::string>& thinkDataUrl() { return values.thinkDataUrl; }
    static const std::optional<std::string>& maxAdKey() { return values.maxAdKey; }
    static const std::optional<std::string>& maxAdInterstitialUnitId() { return values.maxAdInterstitialUnitId; }
    static const std::optional<std::string>& maxAdRewardedUnitId() { return values.maxAdRewardedUnitId; }
    static const std::optional<std::string>& paymentCenterAppKey() { return values.paymentCenterAppKey; }
    static const std::optional<std::string>& paymentCenterDomain() { return values.paymentCenterDomain; }
    static const std::optional<std::string>& paymentCenterClientAS() { return values.paymentCenterClientAS; }
    static const std::optional<std::string>& forterSiteId() { return values.forterSiteId; }
    static const std::optional<std::string>& riskifiedDomain() { return values.riskifiedDomain; }

    // True for the "sdk_config" keys whose values are credentials: they are masked wherever an upgrade
    // answer is logged or sent to analytics.
    static bool IsSecretKey(std::string_view key);
    // The text that replaces a masked value.
    static constexpr std::string_view kMaskedValue = "***";

    // The text form of a delivered value: a string unchanged, a number in decimal, a boolean as
    // "True"/"False", an object or array as compact JSON; nullopt for null.
    static std::optional<std::string> ValueText(const platform::Json& value);

    // Back to the empty holder (tests only: a process fills it once).
    static void ResetForTests();

private:
    struct Values {
        std::optional<std::string> thinkDataAppId, thinkDataUrl, maxAdKey, maxAdInterstitialUnitId,
            maxAdRewardedUnitId, paymentCenterAppKey, paymentCenterDomain, paymentCenterClientAS, forterSiteId,
            riskifiedDomain;
    };
    // Process-wide values with their initial values, named once; tests reset them with `state = State{}`.
    struct State {
        bool inited = false;
        Values values;
    };
    static State state;
    static inline bool& inited = state.inited;
    static inline Values& values = state.values;
};

inline SDKKeyValues::State SDKKeyValues::state;

}  // namespace Redizad
