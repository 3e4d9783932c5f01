/*
 * Collects typed parameters, signs them and renders them for sending. GenSignature sorts Params in
 * place, joins them as text, appends the key and hashes the result; GenGetParams and GenWWWForm
 * both call it themselves, so parameters and isGet must be set before either is called. Each call
 * signs afresh from the current Params. The comparison of keys decides the signed text, so any
 * change to the ordering changes the signature.
 */
#include "shell/update/HttpRequest.h"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>

#include "platform/crypto/Sha1.h"
#include "platform/engine/Log.h"
#include "shell/boot/AppConfig.h"

namespace Redizad::NetWork {

std::function<std::string()> HttpRequest::signingKeySource;

namespace {

// Symbols and punctuation in the order the English collation gives them; all sort before digits.
constexpr std::string_view kPunctuationOrder = " \t_-,;:!?.'\"()[]{}@*/\\&#%`^+<=>|~$";

// Primary weight of one byte: punctuation < digits < letters (case folded) < everything else.
int PrimaryWeight(unsigned char ch) {
    // The groups lie in separate ranges so they cannot overlap: punctuation starts at 1, digits
    // take 100 to 109, letters 200 to 225, the rest 300 and up. "_" weighs 3 and "1" weighs 101,
    // so "a_b" sorts before "a1".
    if (const auto pos = kPunctuationOrder.find(static_cast<char>(ch)); pos != std::string_view::npos) {
        return 1 + static_cast<int>(pos);
    }
    if (ch >= '0' && ch <= '9') return 100 + (ch - '0');
    if (ch >= 'a' && ch <= 'z') return 200 + (ch - 'a');
    if (ch >= 'A' && ch <= 'Z') return 200 + (ch - 'A');
    return 300 + ch;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // replaced again. `from` must not be empty, or the loop would not end.
    for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) {
        text.replace(pos, from.size(), to);
    }
}

}  // namespace

HttpRequest::HttpRequest() {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    // The time is taken once, at construction, so signing the same object again later keeps the
    // old timestamp.
    Params.emplace_back("timestamp", static_cast<std::int32_t>(seconds));
}

void HttpRequest::AddParam(std::string key, HttpParamValue value) {
    Params.emplace_back(std::move(key), std::move(value));
}

int HttpRequest::CompareKeys(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int wa = PrimaryWeight(static_cast<unsigned char>(a[i]));
        const int wb = PrimaryWeight(static_cast<unsigned char>(b[i]));
        if (wa != wb) return wa < wb ? -1 : 1;
    }
    // Length is compared before case, so "AB" comes before "abc" although its letters are upper
    // case.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    // Same letters: the first difference in case decides, lower case first.
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;
        // Bytes that differ but weigh the same can only be the two cases of one letter, so looking
        // at one side is enough.
        const bool lowerA = a[i] >= 'a' && a[i] <= 'z';
        return lowerA ? -1 : 1;
    }
    return 0;
}

std::string HttpRequest::ValueText(const HttpParamValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::string>) {
                return v;
            } else if constexpr (std::is_same_v<V, bool>) {
                // The capitalised words are part of the signed text, so their spelling affects the
                // digest.
                return v ? "True" : "False";
            } else {
                return fmt::format("{}", v);
            }
        },
        value);
}

std::string HttpRequest::Hash(std::string_view myStr) {
    const auto digest = platform::Sha1(myStr);
    return platform::ToHex(digest, platform::HexCase::Upper);
}

void HttpRequest::GenSignature() {
    // CompareKeys returns 0 only for identical keys, and the stable sort keeps such duplicates in
    // the order they were added, which makes the signed text repeatable.
    std::stable_sort(Params.begin(), Params.end(),
                     [](const auto& x, const auto& y) { return CompareKeys(x.first, y.first) < 0; });
    std::string text;
    for (std::size_t i = 0; i < Params.size(); ++i) {
        const auto& [key, value] = Params[i];
        std::string valueText = ValueText(value);
        // For GET, values under keys containing "picture" are signed in the same escaped form that
        // GenGetParams sends; values under other keys are signed as they are.
        if (isGet && key.find("picture") != std::string::npos) ReplaceAll(valueText, "&", "%26");
        if (i > 0) text += '&';
        text += key;
        text += '=';
        text += valueText;
    }
    // The key follows the last value with no separator: a=1 and timestamp=5 give "a=1&timestamp=5"
    // and then the key directly.
    if (signingKeySource) {
        text += signingKeySource();
    } else if (AppConfig::inst) {
        text += AppConfig::inst->targetAUTHKEY();
    }
    signature = std::move(text);
    signatured = Hash(signature);
    // Hash returns upper-case hex, while the signature is sent in lower case.
    std::transform(signatured.begin(), signatured.end(), signatured.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    platform::Log::Info(platform::Log::Format("HttpRequest api={0} signatured={1}", api, signatured));
}

std::string HttpRequest::GenGetParams() {
    // Signing comes first because it also sorts Params, so the loop below writes the query in the
    // order that was signed.
    GenSignature();
    std::string query = "signature=" + signatured;
    for (const auto& [key, value] : Params) {
        std::string valueText = ValueText(value);
        ReplaceAll(valueText, "&", "%26");
        query += '&';
        query += key;
        query += '=';
        query += valueText;
    }
    return query;
}

WWWForm HttpRequest::GenWWWForm() {
    WWWForm form;
    // The fields are copied before GenSignature sorts, so on a request not signed before they
    // stand in the order they were added.
    for (const auto& [key, value] : Params) {
        if (const auto* s = std::get_if<std::string>(&value)) {
            form.AddField(key, *s);
        } else if (const auto* i32 = std::get_if<std::int32_t>(&value)) {
            form.AddField(key, *i32);
        } else if (const auto* u32 = std::get_if<std::uint32_t>(&value)) {
            form.AddField(key, static_cast<std::int32_t>(*u32));
        } else if (const auto* i64 = std::get_if<std::int64_t>(&value)) {
            form.AddField(key, static_cast<std::int32_t>(*i64));
        } else if (const auto* u64 = std::get_if<std::uint64_t>(&value)) {
            form.AddField(key, static_cast<std::int32_t>(*u64));
        } else {
            // Only double and bool values get here; the field is left out and the remaining ones
            // are still added.
            platform::Log::Error("Wrong WWWForm Field key=" + key);
        }
    }
    GenSignature();
    form.AddField("signature", signatured);
    return form;
}

}  // namespace Redizad::NetWork
