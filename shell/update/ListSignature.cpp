/*
 * Makes and checks the signed text that ties a release list to a package, a sequence number and an
 * optional expiry. Signing validates the claim, builds the six signed lines, signs them and
 * appends the signature as the seventh. Verifying parses the text strictly, then checks the key,
 * the signature, the list's digest and finally the claim against what the device expects. Nothing
 * is kept between calls, and each refusal comes back as an error with its reason.
 */
#include "shell/update/ListSignature.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/crypto/Sha1.h"

namespace Redizad {
namespace {

// The first line, signed as the context of the other five: a signature of another kind never passes.
constexpr std::string_view kHeaderLine = "redizad release statement v2\n";
// Recognised only so that the parser can explain the refusal; such a signature is never accepted.
constexpr std::string_view kOldScheme = "ed25519 ";
constexpr std::int64_t kFirstSecond = 0;                  // 1970-01-01T00:00:00Z
// Together these bounds keep the year at four digits, so a formatted time always has the 20
// characters ParseUtcTime demands.
constexpr std::int64_t kLastSecond = 253402300799;        // 9999-12-31T23:59:59Z
constexpr std::size_t kStatementLines = 7;

// Upper case is refused, so each digest or key has one spelling. The parser also relies on this
// check before it dereferences the result of FromHex.
bool IsLowerHex(std::string_view text, std::size_t size) {
    return text.size() == size &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Refuses signs, spaces and empty text, which ToNumber would not notice.
bool IsDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Spaces and line feeds are excluded, so an id cannot add a line or a field to the signed text.
bool IsPackageId(std::string_view id) {
    return !id.empty() && id.size() <= kMaxPackageIdBytes && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                      c == '-';
           });
}

bool IsSequence(std::uint64_t sequence) { return sequence >= 1 && std::to_string(sequence).size() <= kMaxReleaseSequenceDigits; }

// Checks nothing: other characters give a wrong number and an overlong one wraps around. Callers
// therefore test the digits and bound the length first.
std::uint64_t ToNumber(std::string_view digits) {
    std::uint64_t value = 0;
    for (char c : digits) value = value * 10 + static_cast<std::uint64_t>(c - '0');
    return value;
}

std::string Hex(std::span<const std::uint8_t> bytes) { return platform::ToHex(bytes, platform::HexCase::Lower); }

platform::Error NotAStatement(const std::string& detail) {
    return platform::Error{"not a release statement: " + detail};
}

// VALUE of a line "`name` VALUE".
std::optional<std::string_view> Field(std::string_view line, std::string_view name) {
    // The length test comes first so that the index of the space is valid. For the name "key",
    // "key ab" gives "ab" and "keys ab" gives nothing. "key " gives an empty value, which the
    // caller's own check must refuse.
    if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ' ') return std::nullopt;
    return line.substr(name.size() + 1);
}

// The six signed lines.
std::string SignedText(const ReleaseClaim& claim, const platform::Sha256Digest& digest,
                       const platform::Ed25519PublicKey& signer) {
    // These exact bytes are what is signed. Changing the order, a space or a line feed here makes
    // existing signatures fail and must be matched in the parser.
    return std::string(kHeaderLine) + "package " + claim.packageId + "\nsequence " + std::to_string(claim.sequence) +
           "\nexpires " + (claim.expiresAt ? FormatUtcTime(*claim.expiresAt) : std::string("never")) + "\nlist-sha256 " +
           Hex(digest) + "\nkey " + Hex(signer) + "\n";
}

}  // namespace

std::string FormatUtcTime(std::int64_t secondsSince1970) {
    using namespace std::chrono;
    // Times outside the range are shown as its nearest end, so a device clock set before 1970
    // still prints as 1970-01-01T00:00:00Z in an error message.
    const std::int64_t clamped = std::clamp(secondsSince1970, kFirstSecond, kLastSecond);
    const sys_seconds time{seconds(clamped)};
    // Splits the time into whole days and the rest of the day: 90061 is day 1 and 3661 seconds,
    // printed as 1970-01-02T01:01:01Z.
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

// Accepts only the form FormatUtcTime writes: no fractions, offsets or shorter fields. The
// separators are checked first, then the digits between them, then the values.
std::optional<std::int64_t> ParseUtcTime(std::string_view text) {
    using namespace std::chrono;
    // YYYY-MM-DDTHH:MM:SSZ
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
        text[19] != 'Z') {
        return std::nullopt;
    }
    // These are the starts of the year, month, day, hour, minute and second. The digits must be
    // checked before the conversion below, which would turn any character into a number.
    for (std::size_t at : {0u, 5u, 8u, 11u, 14u, 17u}) {
        if (!IsDigits(text.substr(at, at == 0 ? 4 : 2))) return std::nullopt;
    }
    const auto number = [&](std::size_t at, std::size_t size) { return static_cast<int>(ToNumber(text.substr(at, size))); };
    const year_month_day date{year(number(0, 4)), month(static_cast<unsigned>(number(5, 2))),
                              day(static_cast<unsigned>(number(8, 2)))};
    const int h = number(11, 2), m = number(14, 2), s = number(17, 2);
    // The calendar check refuses days such as 2023-02-29, which has two valid-looking digits in
    // each place. A leap second written as 60 is refused too.
    if (!date.ok() || date.year() < year(1970) || h > 23 || m > 59 || s > 59) return std::nullopt;
    // Dividing by one second turns the days into a plain count: 1970-01-02T01:01:01Z gives 86400 +
    // 3600 + 60 + 1 = 90061.
    return static_cast<std::int64_t>(sys_days(date).time_since_epoch() / seconds(1)) + h * 3600 + m * 60 + s;
}

// The claim is held to the same rules the parser applies, so a statement that gets signed can also
// be read back.
platform::Result<std::string> TrySignReleaseStatement(const platform::Ed25519PrivateKey& privateKey,
                                                      const ReleaseClaim& claim, std::string_view list) {
    if (!IsPackageId(claim.packageId)) {
        return platform::Error{"package id \"" + claim.packageId + "\" is not 1 to " + std::to_string(kMaxPackageIdBytes) +
                               " letters, digits, '.', '_' or '-'"};
    }
    if (!IsSequence(claim.sequence)) {
        return platform::Error{"release sequence " + std::to_string(claim.sequence) + " is not from 1 to " +
                               std::to_string(kMaxReleaseSequenceDigits) + " digits"};
    }
    // FormatUtcTime would quietly clamp such a time, and the signature would then cover another
    // expiry than the one asked for.
    if (claim.expiresAt && (*claim.expiresAt < kFirstSecond || *claim.expiresAt > kLastSecond)) {
        return platform::Error{"expiry " + std::to_string(*claim.expiresAt) + " is not from 1970 to 9999"};
    }
    // The key line is derived from the private key, so it cannot name a key other than the one
    // that signs.
    const auto signer = platform::TryEd25519PublicKeyOf(privateKey);
    if (!signer) return signer.error();
    ReleaseStatement statement{claim, platform::Sha256(list), *signer, {}, {}};
    const std::string text = SignedText(claim, statement.listDigest, statement.signer);
    // The header goes in as the context and is cut from the message. TryVerifyReleaseStatement
    // splits the text at the same place; both must change together.
    const auto signature =
        platform::TryEd25519Sign(privateKey, kHeaderLine, std::string_view(text).substr(kHeaderLine.size()));
    if (!signature) return signature.error();
    statement.signature = *signature;
    return FormatReleaseStatement(statement);
}

// Rebuilds the text from the fields and does not use signedText, which signing leaves empty.
std::string FormatReleaseStatement(const ReleaseStatement& statement) {
    return SignedText(statement.claim, statement.listDigest, statement.signer) + "signature " + Hex(statement.signature) +
           "\n";
}

// Checks form only: a parsed statement proves nothing until TryVerifyReleaseStatement has checked
// its signature. The lines must come in fixed order, with none missing, repeated or added.
platform::Result<ReleaseStatement> TryParseReleaseStatement(std::string_view text) {
    if (text.size() > kMaxListSignatureBytes) {
        return NotAStatement("longer than " + std::to_string(kMaxListSignatureBytes) + " bytes");
    }
    // Tested before the line checks, so an old signature gets this explanation rather than a
    // complaint about its shape.
    if (text.substr(0, kOldScheme.size()) == kOldScheme) {
        return platform::Error{"an old one-line signature (\"ed25519 KEY SIGNATURE\"), which names no package, "
                               "sequence or expiry: the release must be signed again by redizad-pack"};
    }
    // The closing line feed guarantees that each search in the loop below finds one, so `end` is
    // always a real position.
    if (text.empty() || text.back() != '\n') return NotAStatement("it does not end with a line feed");
    std::string_view lines[kStatementLines];
    std::size_t count = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        // Tested before the store, so an eighth line is refused instead of being written past the
        // array.
        if (count == kStatementLines) return NotAStatement("more than " + std::to_string(kStatementLines) + " lines");
        lines[count++] = text.substr(start, end - start);
        start = end + 1;
    }
    if (count < kStatementLines) return NotAStatement(std::to_string(count) + " lines, not " + std::to_string(kStatementLines));
    // The split lines carry no line feed, so the header is compared without its own.
    if (lines[0] != kHeaderLine.substr(0, kHeaderLine.size() - 1)) {
        return NotAStatement("the first line is not \"" + std::string(kHeaderLine.substr(0, kHeaderLine.size() - 1)) + "\"");
    }
    ReleaseStatement statement;
    const auto package = Field(lines[1], "package");
    if (!package || !IsPackageId(*package)) return NotAStatement("line 2 is not \"package\" and a package id");
    statement.claim.packageId = std::string(*package);
    const auto sequence = Field(lines[2], "sequence");
    // A leading zero is refused, which rules out both 0 and second spellings such as 007. IsDigits
    // has already refused empty text, so the first character exists.
    if (!sequence || !IsDigits(*sequence) || sequence->size() > kMaxReleaseSequenceDigits || (*sequence)[0] == '0') {
        return NotAStatement("line 3 is not \"sequence\" and a number from 1 to " +
                             std::to_string(kMaxReleaseSequenceDigits) + " digits");
    }
    statement.claim.sequence = ToNumber(*sequence);
    const auto expires = Field(lines[3], "expires");
    if (!expires) return NotAStatement("line 4 is not \"expires\" and \"never\" or a UTC time");
    // Only the word "never" means no expiry. A time that cannot be read is an error; taking it as
    // absent would make the release valid forever.
    if (*expires != "never") {
        statement.claim.expiresAt = ParseUtcTime(*expires);
        if (!statement.claim.expiresAt) return NotAStatement("line 4 is not \"expires\" and \"never\" or a UTC time");
    }
    const auto digest = Field(lines[4], "list-sha256");
    if (!digest || !IsLowerHex(*digest, 64)) return NotAStatement("line 5 is not \"list-sha256\" and 64 lower-case hex digits");
    // The 64 digits checked above are exactly 32 bytes, so the conversion has a value to
    // dereference. The key and signature below follow the same pattern.
    statement.listDigest = *platform::FromHex<32>(*digest);
    const auto key = Field(lines[5], "key");
    if (!key || !IsLowerHex(*key, 64)) return NotAStatement("line 6 is not \"key\" and 64 lower-case hex digits");
    statement.signer = *platform::FromHex<32>(*key);
    const auto signature = Field(lines[6], "signature");
    if (!signature || !IsLowerHex(*signature, 128)) {
        return NotAStatement("line 7 is not \"signature\" and 128 lower-case hex digits");
    }
    statement.signature = *platform::FromHex<64>(*signature);
    statement.signedText = std::string(text.substr(0, static_cast<std::size_t>(lines[6].data() - text.data())));
    return statement;
}

platform::Result<ReleaseStatement> TryVerifyReleaseStatement(std::string_view list, std::string_view text,
                                                             const StatementExpectation& expected) {
    auto parsed = TryParseReleaseStatement(text);
    if (!parsed) return parsed;
    const ReleaseStatement& statement = *parsed;
    const auto& keys = expected.trustedKeys;
    // The key comes from the statement itself and so far proves nothing; it only selects one of
    // the keys the caller already accepts.
    if (std::find(keys.begin(), keys.end(), statement.signer) == keys.end()) {
        return platform::Error{"signed by a key this package does not trust (" + Hex(statement.signer) + ")"};
    }
    // Only what the signature covers is believed: the reasons below are the publisher's own words.
    if (!platform::Ed25519Verify(statement.signer, kHeaderLine,
                                 std::string_view(statement.signedText).substr(kHeaderLine.size()), statement.signature)) {
        return platform::Error{"the signature does not match the statement"};
    }
    // The signature covers the list's digest, not the list, so this comparison is what ties the
    // received bytes to the statement.
    if (platform::Sha256(list) != statement.listDigest) {
        return platform::Error{"the list is not the one the statement names (its SHA-256 differs)"};
    }
    const ReleaseClaim& claim = statement.claim;
    // One key may sign for several packages, so a genuine statement for another package gets this
    // far and must stop here.
    if (claim.packageId != expected.packageId) {
        return platform::Error{"the statement is for package " + claim.packageId + ", not this package (" +
                               std::string(expected.packageId) + ")"};
    }
    // The expiry second itself is already too late: with an expiry of 1000, a clock at 999 passes
    // and one at 1000 does not. A claim without expiry skips the test.
    if (claim.expiresAt && expected.now >= *claim.expiresAt) {
        return platform::Error{"the statement expired at " + FormatUtcTime(*claim.expiresAt) + " (device clock " +
                               FormatUtcTime(expected.now) + ")"};
    }
    // An equal sequence passes, so the installed release can be checked again: with 5 installed, 4
    // is refused while 5 and 6 are accepted.
    if (claim.sequence < expected.installedSequence) {
        return platform::Error{"release sequence " + std::to_string(claim.sequence) +
                               " is older than the installed release's " + std::to_string(expected.installedSequence) +
                               " (an old release served again)"};
    }
    return parsed;
}

}  // namespace Redizad
