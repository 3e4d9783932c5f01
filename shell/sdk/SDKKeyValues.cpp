/*
 * Converts the delivered settings object to optional texts and publishes them in one step. Init
 * looks up ten fixed keys, passes each value it finds through ValueText into a local record, then
 * moves that record into the shared state and sets the flag that turns later calls away. The
 * header's getters return references into that same state, so they read nullopt until Init has
 * stored a delivery.
 */
#include "shell/sdk/SDKKeyValues.h"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace Redizad {

std::optional<std::string> SDKKeyValues::ValueText(const platform::Json& value) {
    if (value.is_null()) return std::nullopt;
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return std::string(value.get<bool>() ? "True" : "False");
    // Unsigned comes first because is_number_integer also accepts unsigned values; read as int64,
    // 18446744073709551615 would become "-1".
    if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
    if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
    // The "{}" format gives the shortest text that reads back as the same double: 0.1 gives "0.1",
    // where std::to_string would give "0.100000".
    if (value.is_number_float()) return fmt::format("{}", value.get<double>());
    return platform::ToJsonText(value);
}

bool SDKKeyValues::IsSecretKey(std::string_view key) {
    return key == "payment_center_client_as" || key == "payment_center_app_key";
}

void SDKKeyValues::Init(const platform::Json& sdk_config) {
    if (!sdk_config.is_object()) return;
    if (inited) return;

    Values next;
    const std::array<std::pair<const char*, std::optional<std::string> Values::*>, 10> table{{
        {"think_data_appid", &Values::thinkDataAppId},
        {"think_data_client_domain", &Values::thinkDataUrl},
        {"max_ad_key", &Values::maxAdKey},
        {"max_ad_interstitial_unit_id", &Values::maxAdInterstitialUnitId},
        {"max_ad_rewarded_unit_id", &Values::maxAdRewardedUnitId},
        {"payment_center_app_key", &Values::paymentCenterAppKey},
        {"payment_center_domain", &Values::paymentCenterDomain},
        {"payment_center_client_as", &Values::paymentCenterClientAS},
        {"forter_site_id", &Values::forterSiteId},
        {"riskified_domain", &Values::riskifiedDomain},
    }};
    for (const auto& [key, member] : table) {
        if (const auto it = sdk_config.find(key); it != sdk_config.end()) next.*member = ValueText(*it);
    }
    values = std::move(next);
    inited = true;
}

// Assigns into the existing object, so the references inited and values stay bound to it.
void SDKKeyValues::ResetForTests() { state = State{}; }

}  // namespace Redizad
