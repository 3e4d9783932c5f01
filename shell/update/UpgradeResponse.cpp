/*
 * Parses the upgrade answer into typed fields, and separately masks secret SDK values in such an
 * answer before it is logged. Parsing tolerates absent and null members but rejects wrong types:
 * the Read helpers throw, and FromJsonText turns the exception into an error result. Masking works
 * on the raw text and does not depend on a successful FromJsonText.
 */
#include "shell/update/UpgradeResponse.h"

#include <climits>
#include <stdexcept>

#include "shell/sdk/SDKKeyValues.h"

namespace Redizad::NetWork {

namespace {

// Reads member `key` into `out` when present and not null; throws for a value of the wrong kind.
void Read(const platform::Json& o, const char* key, std::int32_t& out) {
    const auto it = o.find(key);
    if (it == o.end() || it->is_null()) return;
    if (!it->is_number()) throw std::runtime_error(std::string("member ") + key + " is not a number");
    // Going through double lets the range be tested before narrowing: 3000000000 exceeds INT_MAX
    // and throws, while a fraction such as 3.9 is cut to 3.
    const double v = it->get<double>();
    if (v < INT_MIN || v > INT_MAX) throw std::runtime_error(std::string("member ") + key + " is out of range");
    out = static_cast<std::int32_t>(v);
}

// Chosen by the type of `out`. An absent or null member leaves `out` at the default its struct
// gave it.
void Read(const platform::Json& o, const char* key, std::string& out) {
    const auto it = o.find(key);
    if (it == o.end() || it->is_null()) return;
    if (!it->is_string()) throw std::runtime_error(std::string("member ") + key + " is not a string");
    out = it->get<std::string>();
}

}  // namespace

platform::Result<UpgradeResponse> UpgradeResponse::FromJsonText(std::string_view text) {
    auto json = platform::TryParseJson(text);
    if (!json) return json.error();
    // A bare JSON null is valid text without an answer in it; it gets an error with no message of
    // its own, unlike the wrong types below.
    if (json->is_null()) return platform::Error{};
    try {
        if (!json->is_object()) throw std::runtime_error("the answer is not a JSON object");
        UpgradeResponse r;
        Read(*json, "code", r.code);
        Read(*json, "time", r.time);
        Read(*json, "message", r.message);
        Read(*json, "error", r.error);
        // With "data" absent or null, r.data is not assigned. An empty object does assign it, with
        // its fields at their defaults.
        if (const auto d = json->find("data"); d != json->end() && !d->is_null()) {
            if (!d->is_object()) throw std::runtime_error("member data is not an object");
            Data data;
            Read(*d, "upgrade", data.upgrade);
            Read(*d, "url", data.url);
            Read(*d, "spare_url", data.spare_url);
            Read(*d, "version", data.version);
            Read(*d, "support_email", data.support_email);
            // Moved out of the parsed text, not copied: a move never walks the value.
            if (const auto t = d->find("ui_tags"); t != d->end()) data.ui_tags = std::move(*t);
            if (const auto s = d->find("sdk_config"); s != d->end()) data.sdk_config = std::move(*s);
            r.data = std::move(data);
        }
        if (const auto p = json->find("popup_notice"); p != json->end() && !p->is_null()) {
            if (!p->is_object()) throw std::runtime_error("member popup_notice is not an object");
            PopupNotice notice;
            Read(*p, "id", notice.id);
            Read(*p, "type", notice.type);
            Read(*p, "start_time", notice.start_time);
            Read(*p, "end_time", notice.end_time);
            Read(*p, "title", notice.title);
            Read(*p, "describe", notice.describe);
            r.popup_notice = std::move(notice);
        }
        return r;
    } catch (const std::exception& e) {
        return platform::Error{e.what()};
    }
}

// Looks only at the direct members of data.sdk_config. A body of another shape, or one in which
// nothing was masked, is returned byte for byte; otherwise the text is written anew from the
// parsed value, so its spacing may differ.
std::string MaskSecrets(std::string_view body) {
    auto json = platform::TryParseJson(body);
    if (!json || !json->is_object()) return std::string(body);
    const auto data = json->find("data");
    if (data == json->end() || !data->is_object()) return std::string(body);
    const auto config = data->find("sdk_config");
    if (config == data->end() || !config->is_object()) return std::string(body);
    bool masked = false;
    for (auto& [key, value] : config->items()) {
        // A secret key with a null value stays null, so the log still shows that no value was
        // sent.
        if (Redizad::SDKKeyValues::IsSecretKey(key) && !value.is_null()) {
            value = std::string(Redizad::SDKKeyValues::kMaskedValue);
            masked = true;
        }
    }
    return masked ? platform::ToJsonText(*json) : std::string(body);
}

}  // namespace Redizad::NetWork
