#pragma once
// JSON for the whole shell: members by name, keys kept in insertion order (several records are
// specified with their keys in order). Parse errors are reported through TryParseJson, never thrown
// across a component boundary.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

using Json = nlohmann::ordered_json;

// Parses text; nullopt (and the reason in *error when given) for text that is not JSON.
inline std::optional<Json> TryParseJson(std::string_view text, std::string* error = nullptr) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

// Compact serialisation (no spaces), with invalid UTF-8 replaced rather than thrown on.
inline std::string ToJsonText(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace platform
