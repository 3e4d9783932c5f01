#pragma once
// Signed request parameters for the game server: the parameters plus a timestamp, sorted by key, signed
// with the build's signing key (SHA-1, 40 lower-case hex digits), rendered as a GET query or as form
// fields. Used by the upgrade check and by the hot-update module for its own requests.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Redizad::NetWork {

// A parameter value: texts and integers are what the server understands; the other kinds take part in
// the signature with their text form but cannot be sent as form fields.
using HttpParamValue = std::variant<std::string, std::int32_t, std::uint32_t, std::int64_t, std::uint64_t, double, bool>;

// Form fields for a POST: numeric fields carry a signed 32-bit value.
struct WWWForm {
    struct Field {
        std::string key;
        std::variant<std::int32_t, std::string> value;
    };
    std::vector<Field> fields;

    void AddField(std::string key, std::int32_t value) { fields.push_back({std::move(key), value}); }
    void AddField(std::string key, std::string value) { fields.push_back({std::move(key), std::move(value)}); }
};

class HttpRequest {
public:
    using delegate_OnResult = std::function<void(int code, const std::string& text)>;
    static constexpr int defTimeOut = 30;

    // Starts with the single pair ("timestamp", whole seconds since 1970-01-01T00:00:00Z).
    HttpRequest();

    void AddParam(std::string key, HttpParamValue value);
    void AddParam(std::string key, const char* value) { AddParam(std::move(key), HttpParamValue(std::string(value))); }

    // Sorts Params by key (English collation) and computes `signature` and `signatured`. The signing
    // string ends with the signing key, so it is never logged.
    void GenSignature();
    // "signature=<digest>&key=value..." with every "&" inside a value sent as "%26".
    std::string GenGetParams();
    // One field per parameter in the current order of Params, then "signature".
    WWWForm GenWWWForm();

    // SHA-1 of the UTF-8 bytes, 40 upper-case hex digits.
    static std::string Hash(std::string_view myStr);
    // The text form of a value as it appears in the signature and the query.
    static std::string ValueText(const HttpParamValue& value);
    // The English culture's ordering of keys: letters alphabetically with lower case before upper case,
    // "_" and other punctuation before digits, digits before letters. Negative, 0 or positive.
    static int CompareKeys(std::string_view a, std::string_view b);

    // Replaces the signing key when set (tests); otherwise the key is the selected game-server entry's
    // (AppConfig::inst->targetAUTHKEY()), or empty before the configuration record is loaded.
    static std::function<std::string()> signingKeySource;

    delegate_OnResult OnResult;  // for the caller's use; never called by this class
    std::string api;
    bool isGet = false;
    std::vector<std::pair<std::string, HttpParamValue>> Params;
    std::string signature;
    std::string signatured;
};

}  // namespace Redizad::NetWork
