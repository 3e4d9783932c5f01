// The release statement "ablist.txt.sig": its one canonical form, and the check's reasons in the order
// that only what the signature covers is ever reported as the publisher's.
#include <gtest/gtest.h>

#include <string>

#include "platform/crypto/Sha1.h"
#include "shell/update/ListSignature.h"

namespace {

using Redizad::ReleaseClaim;

// 64 hex digits make the 32 bytes of a key. The constants below are initialised in the order they
// are written, so kKey has to stay above kPublic, which is derived from it.
const platform::Ed25519PrivateKey kKey = *platform::FromHex<32>(std::string(64, '7'));
const platform::Ed25519PublicKey kPublic = *platform::TryEd25519PublicKeyOf(kKey);
const std::string kList = "hotfix|0123456789ABCDEF0123456789ABCDEF01234567|0.1|dll\n";
// Without an expiry time the statement says "expires never".
const ReleaseClaim kClaim{"com.redizad.brivo", 12, std::nullopt};

std::string Sign(const ReleaseClaim& claim = kClaim, const std::string& list = kList,
                 const platform::Ed25519PrivateKey& key = kKey) {
    // The result is dereferenced unchecked, so call this only with claims the signer accepts;
    // refusals are tested by calling TrySignReleaseStatement directly.
    return *Redizad::TrySignReleaseStatement(key, claim, list);
}

// `text` with line `index` (0-based) replaced by `line`.
std::string WithLine(const std::string& text, int index, const std::string& line) {
    std::string out;
    std::size_t start = 0;
    // `text` must end with a line feed: otherwise find returns npos, `end + 1` wraps to 0 and the
    // loop starts over without end. An index past the last line changes nothing. The signature is
    // not renewed, so a changed claim no longer matches it.
    for (int i = 0; start < text.size(); ++i) {
        const std::size_t end = text.find('\n', start);
        out += (i == index ? line : text.substr(start, end - start)) + "\n";
        start = end + 1;
    }
    return out;
}

std::string SignatureLine(const std::string& text) {
    const std::size_t at = text.find("signature ");
    // The signature is the last line; the 1 taken off drops its line feed, because WithLine adds
    // one itself.
    return text.substr(at, text.size() - at - 1);
}

TEST(ReleaseStatement, IsSevenLinesReadBackAsWritten) {
    const std::string text = Sign({"com.redizad.brivo", 12, *Redizad::ParseUtcTime("2027-02-01T08:30:00Z")});
    const std::string hex = platform::ToHex(kPublic, platform::HexCase::Lower);
    // Everything before the signature is compared literally, which pins the order of the fields,
    // the single spaces and the lower-case hex.
    EXPECT_EQ(text.substr(0, text.find("signature ")),
              "redizad release statement v2\npackage com.redizad.brivo\nsequence 12\nexpires 2027-02-01T08:30:00Z\n"
              "list-sha256 " + platform::ToHex(platform::Sha256(kList), platform::HexCase::Lower) + "\nkey " + hex + "\n");
    const auto read = Redizad::TryParseReleaseStatement(text);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->claim.packageId, "com.redizad.brivo");
    EXPECT_EQ(read->claim.sequence, 12u);
    // 2027-02-01 is day 20850 since 1970, so 20850 * 86400 + 30600 seconds for 08:30 gives
    // 1801470600.
    EXPECT_EQ(read->claim.expiresAt, 1801470600);
    EXPECT_EQ(read->signer, kPublic);
    // Formatting what was parsed must give the same bytes, signature included, so no second
    // spelling of a statement is possible here.
    EXPECT_EQ(Redizad::FormatReleaseStatement(*read), text);
    EXPECT_NE(Sign().find("\nexpires never\n"), std::string::npos);
}

TEST(ReleaseStatement, AnythingButTheCanonicalFormIsRefusedWithItsReason) {
    const std::string good = Sign();
    const std::string signature = SignatureLine(good);
    // `reason` is only a piece of the expected message, so the wording around it may change
    // without breaking a case.
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", "", "it does not end with a line feed"},
        {"no final line feed", good.substr(0, good.size() - 1), "it does not end with a line feed"},
        {"the old one-line file", "ed25519 " + std::string(64, 'a') + " " + std::string(128, 'b') + "\n",
         "an old one-line signature"},
        {"too long", good + std::string(1024, 'x'), "longer than 1024 bytes"},
        {"a line short", good.substr(good.find('\n') + 1), "6 lines, not 7"},
        {"a line more", good + "note\n", "more than 7 lines"},
        {"CR LF line ends", WithLine(good, 0, "redizad release statement v2\r"), "the first line is not"},
        {"another version", WithLine(good, 0, "redizad release statement v3"), "the first line is not"},
        {"empty package", WithLine(good, 1, "package "), "line 2"},
        {"package with a space", WithLine(good, 1, "package com.redizad brivo"), "line 2"},
        {"package too long", WithLine(good, 1, "package " + std::string(256, 'a')), "line 2"},
        {"sequence 0", WithLine(good, 2, "sequence 0"), "line 3"},
        {"leading zero", WithLine(good, 2, "sequence 012"), "line 3"},
        {"negative", WithLine(good, 2, "sequence -1"), "line 3"},
        {"19 digits", WithLine(good, 2, "sequence 1000000000000000000"), "line 3"},
        {"no expiry", WithLine(good, 3, "expires "), "line 4"},
        {"local time", WithLine(good, 3, "expires 2027-02-01T08:30:00"), "line 4"},
        {"day 30 of February", WithLine(good, 3, "expires 2027-02-30T00:00:00Z"), "line 4"},
        {"hour 24", WithLine(good, 3, "expires 2027-02-01T24:00:00Z"), "line 4"},
        {"before 1970", WithLine(good, 3, "expires 1969-12-31T23:59:59Z"), "line 4"},
        {"upper-case digest", WithLine(good, 4, "list-sha256 " + std::string(64, 'A')), "line 5"},
        {"SHA-1 digest", WithLine(good, 4, "list-sha256 " + std::string(40, 'a')), "line 5"},
        {"short key", WithLine(good, 5, "key " + std::string(62, 'a')), "line 6"},
        {"two spaces", WithLine(good, 6, "signature  " + signature.substr(10)), "line 7"},
        {"fields swapped", WithLine(WithLine(good, 1, "sequence 12"), 2, "package com.redizad.brivo"), "line 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = Redizad::TryParseReleaseStatement(c.text);
        ASSERT_FALSE(read);
        EXPECT_NE(read.error().message.find(c.reason), std::string::npos) << read.error().message;
    }
}

TEST(ReleaseStatement, UtcTimesOfTheWholeRangeReadBackAsWritten) {
    // The ends of the range are the first second of 1970 and the last of 9999. The year 2000 is a
    // leap year because it divides by 400, so its 29 February must be accepted.
    for (const char* text : {"1970-01-01T00:00:00Z", "2000-02-29T12:34:56Z", "2027-01-03T19:54:41Z", "9999-12-31T23:59:59Z"}) {
        SCOPED_TRACE(text);
        const auto time = Redizad::ParseUtcTime(text);
        ASSERT_TRUE(time);
        EXPECT_EQ(Redizad::FormatUtcTime(*time), text);
    }
    // One day and one second: 86400 + 1.
    EXPECT_EQ(Redizad::ParseUtcTime("1970-01-02T00:00:01Z"), 86401);
    EXPECT_FALSE(Redizad::ParseUtcTime("2001-02-29T00:00:00Z"));
    EXPECT_FALSE(Redizad::ParseUtcTime("2027-01-03 19:54:41Z"));
}

TEST(ReleaseStatement, TheSignerRefusesAClaimTheFormCannotCarry) {
    // In order: an empty package, one with a space, sequence 0, a sequence of 19 digits where 18
    // are the most, and an expiry one second before 1970. The parser refuses the same values, so
    // the signer must not produce a statement that could not be read back.
    for (const ReleaseClaim& claim : {ReleaseClaim{"", 1, {}}, ReleaseClaim{"com.a b", 1, {}}, ReleaseClaim{"com.a", 0, {}},
                                      ReleaseClaim{"com.a", 1000000000000000000ull, {}}, ReleaseClaim{"com.a", 1, -1}}) {
        SCOPED_TRACE(claim.packageId + " " + std::to_string(claim.sequence));
        EXPECT_FALSE(Redizad::TrySignReleaseStatement(kKey, claim, kList));
    }
}

TEST(ReleaseStatement, TheCheckGivesTheFirstReasonToRefuse) {
    const auto other = *platform::FromHex<32>(std::string(64, '3'));
    // Both keys are trusted, so statements signed by either one pass, and the key made of nines in
    // the cases below stands for a stranger.
    const platform::Ed25519PublicKey trusted[] = {*platform::TryEd25519PublicKeyOf(other), kPublic};
    // A fixed clock keeps the expiry cases exact to the second and independent of the day the test
    // runs.
    const std::int64_t now = *Redizad::ParseUtcTime("2027-01-03T19:54:41Z");
    // Only the installed sequence differs between cases; keys, package and clock stay the same.
    const auto expect = [&](std::uint64_t installed) {
        return Redizad::StatementExpectation{trusted, "com.redizad.brivo", installed, now};
    };
    const std::string good = Sign();
    struct Case {
        const char* what;
        std::string list;
        std::string text;
        std::uint64_t installed;
        const char* reason;  // nullptr: accepted
    };
    // Two limits are tested from both sides. Sequence 12 passes when 12 is installed and fails
    // when 13 is, so installing the same release again is allowed. An expiry at now + 1 passes and
    // one at now fails, so a statement is valid only while the clock is before its expiry. The
    // other refusals break one thing each: the foreign package, for instance, is properly signed,
    // has a high sequence and never expires, so only its name can be the reason.
    const Case cases[] = {
        {"good", kList, good, 0, nullptr},
        {"equal to the installed sequence", kList, good, 12, nullptr},
        {"by the second trusted key", kList, Sign(kClaim, kList, other), 12, nullptr},
        {"expiring a second from now", kList, Sign({"com.redizad.brivo", 12, now + 1}), 0, nullptr},
        {"older than installed", kList, good, 13, "release sequence 12 is older than the installed release's 13"},
        {"untrusted key", kList, Sign(kClaim, kList, *platform::FromHex<32>(std::string(64, '9'))), 0,
         "signed by a key this package does not trust ("},
        // The claim changed after signing: the lie is not repeated, the signature is wrong.
        {"claim changed", kList, WithLine(good, 1, "package com.evil.otherapp"), 0,
         "the signature does not match the statement"},
        {"signature of another", kList, WithLine(good, 6, SignatureLine(Sign({"com.redizad.brivo", 13, {}}))), 0,
         "the signature does not match the statement"},
        {"list changed", kList + "x|00|1|ab\n", good, 0, "the list is not the one the statement names"},
        {"another package", kList, Sign({"com.evil.otherapp", 99, {}}), 0,
         "the statement is for package com.evil.otherapp, not this package (com.redizad.brivo)"},
        {"expired this second", kList, Sign({"com.redizad.brivo", 12, now}), 0,
         "the statement expired at 2027-01-03T19:54:41Z (device clock 2027-01-03T19:54:41Z)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto checked = Redizad::TryVerifyReleaseStatement(c.list, c.text, expect(c.installed));
        // No reason means the case must be accepted; the message is printed if it is not.
        if (!c.reason) {
            EXPECT_TRUE(checked) << checked.error().message;
            continue;
        }
        ASSERT_FALSE(checked);
        EXPECT_NE(checked.error().message.find(c.reason), std::string::npos) << checked.error().message;
    }
    // The statement is good in every other respect: with an empty set of trusted keys nothing is
    // accepted, rather than everything.
    EXPECT_FALSE(Redizad::TryVerifyReleaseStatement(kList, good, {{}, "com.redizad.brivo", 0, now}));
}

}  // namespace
