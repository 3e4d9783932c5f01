#pragma once
// The game server's side of signed request parameters: reads a raw query string and checks its
// "signature" against a signing key.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Redizad::DevServer {

// The pairs of a raw query string in their order, split at "&" and at the first "=" of each piece,
// with no decoding (the client escapes only "&", as "%26").
std::vector<std::pair<std::string, std::string>> SplitQuery(std::string_view query);

// The value of `key` in a raw query, percent-decoded; empty when absent.
std::string QueryValue(std::string_view query, std::string_view key);

std::string PercentDecode(std::string_view text);

// The signing order of keys: English culture order ("_" before digits before letters, letters
// alphabetically with a lower-case letter before its upper-case form).
bool SigningKeyLess(const std::string& a, const std::string& b);

// The signature (40 lower-case hex digits) that a client holding `signingKey` computes for these
// pairs as they appear in a GET query (every pair except "signature").
std::string ExpectedSignature(std::vector<std::pair<std::string, std::string>> pairs, const std::string& signingKey);

}  // namespace Redizad::DevServer
