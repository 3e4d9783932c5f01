/*
 * Ties signing to a published vector, then checks that verification depends on key, context,
 * message and signature together. Ed25519 signatures are deterministic, so a fixed seed allows an
 * exact comparison, while generated pairs can only be tested for acceptance and refusal. Keys and
 * signatures pass through the hex helpers of Sha1.h, whose strictness has its own test.
 */
#include "platform/crypto/Ed25519.h"

#include <gtest/gtest.h>

#include "platform/crypto/Sha1.h"

namespace {

// RFC 8032, section 7.1, test 1 (empty message).
constexpr const char* kSeed = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
constexpr const char* kPublic = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
constexpr const char* kSignature =
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b";

TEST(Ed25519, MatchesTheStandardTestVector) {
    const auto seed = platform::FromHex<32>(kSeed);
    ASSERT_TRUE(seed);
    const auto publicKey = platform::TryEd25519PublicKeyOf(*seed);
    ASSERT_TRUE(publicKey);
    EXPECT_EQ(platform::ToHex(*publicKey, platform::HexCase::Lower), kPublic);
    // Context and message are both empty, so matching the vector also shows that an empty context
    // adds nothing to what is signed.
    const auto signature = platform::TryEd25519Sign(*seed, "", "");
    ASSERT_TRUE(signature);
    EXPECT_EQ(platform::ToHex(*signature, platform::HexCase::Lower), kSignature);
    EXPECT_TRUE(platform::Ed25519Verify(*publicKey, "", "", *signature));
}

TEST(Ed25519, RefusesAnyChangeOfKeyContextMessageOrSignature) {
    const auto pair = platform::TryGenerateEd25519KeyPair();
    const auto other = platform::TryGenerateEd25519KeyPair();
    ASSERT_TRUE(pair && other);
    EXPECT_NE(pair->publicKey, other->publicKey);
    const auto signature = platform::TryEd25519Sign(pair->privateKey, "list-v1\n", "a|B|1|ab\n");
    ASSERT_TRUE(signature);
    // The accepted case comes first, since a verifier that refused everything would pass the rest.
    // Each call after it changes one argument only.
    EXPECT_TRUE(platform::Ed25519Verify(pair->publicKey, "list-v1\n", "a|B|1|ab\n", *signature));
    EXPECT_FALSE(platform::Ed25519Verify(other->publicKey, "list-v1\n", "a|B|1|ab\n", *signature));
    EXPECT_FALSE(platform::Ed25519Verify(pair->publicKey, "list-v2\n", "a|B|1|ab\n", *signature));
    EXPECT_FALSE(platform::Ed25519Verify(pair->publicKey, "list-v1\n", "a|C|1|ab\n", *signature));
    auto flipped = *signature;
    flipped[10] ^= 1;
    EXPECT_FALSE(platform::Ed25519Verify(pair->publicKey, "list-v1\n", "a|B|1|ab\n", flipped));
}

TEST(Ed25519, HexNeedsExactlyTheRightDigits) {
    EXPECT_TRUE(platform::FromHex<32>(kPublic));
    EXPECT_TRUE(platform::FromHex<32>(std::string(64, 'F')));
    // The first three have the wrong length: 0, 62 and 66 digits. The last two are 64 characters
    // long, so only the check of each character can refuse them.
    const std::string bad[] = {"", std::string(kPublic).substr(2), std::string(kPublic) + "00",
                               std::string(63, 'a') + "g", std::string(62, 'a') + " a"};
    for (const auto& text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(platform::FromHex<32>(text));
    }
}

}  // namespace
