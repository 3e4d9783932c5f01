/*
 * Checks how the server-delivered settings are taken in: the first delivery that is a JSON object
 * fills the holder, and later ones change nothing. Values of other JSON types are turned into
 * text, and a setting that is absent or null stays without a value. The holder is static, so the
 * fixture clears it around each test.
 */
#include "shell/sdk/SDKKeyValues.h"

#include <gtest/gtest.h>

using platform::Json;
using Redizad::SDKKeyValues;

namespace {

class SDKKeyValuesTest : public ::testing::Test {
protected:
    // Cleared on both sides: before, because another suite in the process may have filled the
    // holder, and after, so that this one leaves nothing behind.
    void SetUp() override { SDKKeyValues::ResetForTests(); }
    void TearDown() override { SDKKeyValues::ResetForTests(); }
};

TEST_F(SDKKeyValuesTest, MissingConfigLeavesTheHolderOpenForALaterDelivery) {
    // Neither null nor an array uses up the single delivery, so the object that follows is still
    // accepted.
    SDKKeyValues::Init(Json());
    SDKKeyValues::Init(Json::array());
    EXPECT_FALSE(SDKKeyValues::Inited());
    EXPECT_FALSE(SDKKeyValues::maxAdKey().has_value());

    SDKKeyValues::Init(Json::parse(R"({"max_ad_key":"K1"})"));
    EXPECT_TRUE(SDKKeyValues::Inited());
    EXPECT_EQ(SDKKeyValues::maxAdKey(), "K1");
}

TEST_F(SDKKeyValuesTest, FirstDeliveryWins) {
    SDKKeyValues::Init(Json::parse(R"({"think_data_appid":"A","forter_site_id":"F"})"));
    // Ignored as a whole, not merged: riskified_domain stays unset although the first delivery did
    // not have it.
    SDKKeyValues::Init(Json::parse(R"({"think_data_appid":"B","riskified_domain":"R"})"));
    EXPECT_EQ(SDKKeyValues::thinkDataAppId(), "A");
    EXPECT_EQ(SDKKeyValues::forterSiteId(), "F");
    EXPECT_FALSE(SDKKeyValues::riskifiedDomain().has_value());
}

TEST_F(SDKKeyValuesTest, EveryKeyLandsInItsSettingWithItsTextForm) {
    SDKKeyValues::Init(Json::parse(R"({
        "think_data_appid": "ta", "think_data_client_domain": "https://ta.example",
        "max_ad_key": "", "max_ad_interstitial_unit_id": 12345, "max_ad_rewarded_unit_id": -7,
        "payment_center_app_key": 1.5, "payment_center_domain": true,
        "payment_center_client_as": {"id": 1}, "forter_site_id": null, "riskified_domain": [1, "x"],
        "unknown": "ignored"})"));
    struct Case { const char* key; const std::optional<std::string>& actual; std::optional<std::string> expected; };
    // An empty string counts as a value while null does not. The boolean becomes "True" with a
    // capital letter, unlike its JSON form, and objects and arrays become compact JSON text.
    const Case cases[] = {
        {"think_data_appid", SDKKeyValues::thinkDataAppId(), "ta"},
        {"think_data_client_domain", SDKKeyValues::thinkDataUrl(), "https://ta.example"},
        {"max_ad_key", SDKKeyValues::maxAdKey(), ""},
        {"max_ad_interstitial_unit_id", SDKKeyValues::maxAdInterstitialUnitId(), "12345"},
        {"max_ad_rewarded_unit_id", SDKKeyValues::maxAdRewardedUnitId(), "-7"},
        {"payment_center_app_key", SDKKeyValues::paymentCenterAppKey(), "1.5"},
        {"payment_center_domain", SDKKeyValues::paymentCenterDomain(), "True"},
        {"payment_center_client_as", SDKKeyValues::paymentCenterClientAS(), R"({"id":1})"},
        {"forter_site_id", SDKKeyValues::forterSiteId(), std::nullopt},
        {"riskified_domain", SDKKeyValues::riskifiedDomain(), R"([1,"x"])"},
    };
    EXPECT_TRUE(SDKKeyValues::Inited());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST_F(SDKKeyValuesTest, CredentialKeysAreMarkedSecret) {
    EXPECT_TRUE(SDKKeyValues::IsSecretKey("payment_center_client_as"));
    EXPECT_TRUE(SDKKeyValues::IsSecretKey("payment_center_app_key"));
    EXPECT_FALSE(SDKKeyValues::IsSecretKey("payment_center_domain"));
    EXPECT_FALSE(SDKKeyValues::IsSecretKey("think_data_appid"));
}

}  // namespace
