/*
 * Rebuilds the signature that a client puts on its request parameters. SplitQuery cuts a raw query
 * into undecoded pairs; ExpectedSignature sorts such pairs with SigningKeyLess, joins them,
 * appends the signing key and hashes the text with SHA-1. QueryValue uses the same split but
 * decodes the value it returns, so its result is not the text that gets signed. Nothing here keeps
 * state between calls.
 */
#include "Signature.h"

#include "platform/crypto/Sha1.h"

#include <algorithm>
#include <cctype>

namespace Redizad::DevServer {

std::vector<std::pair<std::string, std::string>> SplitQuery(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    // The last piece sets start to size + 1, which ends the loop, so an empty query gives no
    // pairs. Empty pieces are skipped: "a=1&&b" gives ("a", "1") and ("b", "").
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view piece = query.substr(start, end - start);
        if (!piece.empty()) {
            const auto eq = piece.find('=');
            if (eq == std::string_view::npos) pairs.emplace_back(std::string(piece), "");
            else pairs.emplace_back(std::string(piece.substr(0, eq)), std::string(piece.substr(eq + 1)));
        }
        start = end + 1;
    }
    return pairs;
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape that is cut short or lacks two hex digits is copied as it stands: "%4" stays
        // "%4", while "%41" becomes "A".
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else if (text[i] == '+') {
            out.push_back(' ');
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string QueryValue(std::string_view query, std::string_view key) {
    for (auto& [k, v] : SplitQuery(query)) {
        if (k == key) return PercentDecode(v);
    }
    return {};
}

namespace {

// Primary weight of a character under the English collation: punctuation first, then digits, then
// letters without regard to case.
int Primary(unsigned char ch) {
    if (std::isalpha(ch)) return 1000 + std::tolower(ch);
    if (std::isdigit(ch)) return 500 + ch;
    return ch;
}

}  // namespace

bool SigningKeyLess(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int pa = Primary(static_cast<unsigned char>(a[i]));
        const int pb = Primary(static_cast<unsigned char>(b[i]));
        if (pa != pb) return pa < pb;
    }
    // Length and case count only when no shared position differs in weight: "ab" comes before
    // "AC", and "a" before "A".
    if (a.size() != b.size()) return a.size() < b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const bool la = std::islower(static_cast<unsigned char>(a[i])) != 0;
        const bool lb = std::islower(static_cast<unsigned char>(b[i])) != 0;
        if (la != lb) return la;  // lower case first
    }
    return false;
}

std::string ExpectedSignature(std::vector<std::pair<std::string, std::string>> pairs, const std::string& signingKey) {
    std::erase_if(pairs, [](const auto& p) { return p.first == "signature"; });
    // The sort is stable, so pairs with the same key keep their order from the query.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& x, const auto& y) { return SigningKeyLess(x.first, y.first); });
    std::string text;
    for (const auto& [key, raw] : pairs) {
        // The client signs the value before escaping "&" as "%26", except for picture values of a GET.
        std::string value;
        if (key.find("picture") != std::string::npos) {
            value = raw;
        } else {
            for (std::size_t i = 0; i < raw.size(); ++i) {
                if (raw.compare(i, 3, "%26") == 0) {
                    value.push_back('&');
                    i += 2;
                } else {
                    value.push_back(raw[i]);
                }
            }
        }
        if (!text.empty()) text += "&";
        text += key + "=" + value;
    }
    // With the key "K", the query b=x%26y&a=1 is hashed as a=1&b=x&yK; no separator stands before
    // the key.
    text += signingKey;
    return platform::ToHex(platform::Sha1(text), platform::HexCase::Lower);
}

}  // namespace Redizad::DevServer
