#pragma once
// The game server's JSON records: the base response (code, time, message, error) and the upgrade-check
// answer with its data and optional notice. Members are matched by name; missing members keep their
// defaults.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/Json.h"

namespace Redizad::NetWork {

struct Response {
    std::int32_t code = 0;
    std::int32_t time = 0;
    std::string message;
    std::string error;

    // Compact JSON text of a record or value.
    static std::string ToJson(const platform::Json& o) { return platform::ToJsonText(o); }
    // A T read from JSON text; fails with the reader's message for text that does not fit.
    template <class T>
    static platform::Result<T> ToObject(std::string_view jsons) {
        return T::FromJsonText(jsons);
    }
};

struct UpgradeResponse : Response {
    struct Data {
        std::int32_t upgrade = 0;
        std::string url;
        std::string spare_url;
        std::int32_t version = 0;
        std::string support_email;
        platform::Json ui_tags;     // array of objects, or null
        platform::Json sdk_config;  // object, or null
    };
    struct PopupNotice {
        std::int32_t id = 0;
        std::int32_t type = 0;
        std::int32_t start_time = 0;
        std::int32_t end_time = 0;
        std::string title;
        std::string describe;
    };

    std::optional<Data> data;
    std::optional<PopupNotice> popup_notice;

    // Fails for text that is not a JSON object of this shape. NOTE: the JSON literal null fails too,
    // with an empty message: an empty answer, not a fault worth reporting.
    static platform::Result<UpgradeResponse> FromJsonText(std::string_view text);
};

// The body with every credential under "data"."sdk_config" replaced by a mask, for logs and analytics.
// A body that is not JSON, or has nothing to mask, comes back unchanged.
std::string MaskSecrets(std::string_view body);

}  // namespace Redizad::NetWork
