/*
 * Tests sealing and opening as a pair, because fresh nonces change the sealed bytes on each call
 * and leave no fixed output to compare with. Keys come from small seeds, so a test can repeat a
 * key or pick a different one at will. Opening must give back the exact plain text or no value.
 */
#include "platform/crypto/AesGcm.h"

#include <gtest/gtest.h>

namespace {

// Byte i is seed + 7i modulo 256, so seed 1 gives 1, 8, 15 and so on, and neighbouring seeds
// differ in every byte.
platform::AesKey KeyOf(std::uint8_t seed) {
    platform::AesKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(seed + i * 7);
    return key;
}

TEST(AesGcm, RoundTripsWithFreshNonces) {
    // The explicit length 7 keeps the embedded zero byte; without it the string would end after
    // "bin".
    const std::string inputs[] = {"", "p", std::string("bin\0ary", 7), std::string(100000, 'x')};
    for (const auto& plain : inputs) {
        SCOPED_TRACE(plain.size());
        auto a = platform::TryAesGcmSeal(KeyOf(1), plain, "ad");
        auto b = platform::TryAesGcmSeal(KeyOf(1), plain, "ad");
        ASSERT_TRUE(a.has_value() && b.has_value());
        EXPECT_EQ(a->size(), plain.size() + platform::kAesGcmNonceBytes + platform::kAesGcmTagBytes);
        EXPECT_NE(*a, *b);  // a new nonce every time
        auto opened = platform::TryAesGcmOpen(KeyOf(1), *a, "ad");
        ASSERT_TRUE(opened.has_value()) << opened.error().message;
        EXPECT_EQ(*opened, plain);
        // Short inputs are skipped: an empty string is found in any text, and a single byte can
        // turn up by chance.
        if (plain.size() > 8) {
            EXPECT_EQ(a->find(plain.substr(0, 8)), std::string::npos);
        }
    }
}

TEST(AesGcm, AnyChangedByteWrongKeyOrWrongContextFailsToOpen) {
    auto sealed = platform::TryAesGcmSeal(KeyOf(2), "secret-token", "store");
    ASSERT_TRUE(sealed.has_value());
    // The loop runs over the whole sealed size, so nonce and tag are altered as well as the
    // encrypted text.
    for (std::size_t i = 0; i < sealed->size(); ++i) {
        SCOPED_TRACE(i);
        std::string bad = *sealed;
        bad[i] = static_cast<char>(bad[i] ^ 0x01);
        EXPECT_FALSE(platform::TryAesGcmOpen(KeyOf(2), bad, "store").has_value());
    }
    EXPECT_FALSE(platform::TryAesGcmOpen(KeyOf(3), *sealed, "store").has_value());
    EXPECT_FALSE(platform::TryAesGcmOpen(KeyOf(2), *sealed, "other").has_value());
    EXPECT_FALSE(platform::TryAesGcmOpen(KeyOf(2), *sealed, "").has_value());
    EXPECT_FALSE(platform::TryAesGcmOpen(KeyOf(2), sealed->substr(0, sealed->size() - 1), "store").has_value());
    EXPECT_FALSE(platform::TryAesGcmOpen(KeyOf(2), "", "store").has_value());
}

TEST(AesGcm, RandomBytesHaveTheAskedLength) {
    auto a = platform::TryRandomBytes(32);
    auto b = platform::TryRandomBytes(32);
    ASSERT_TRUE(a.has_value() && b.has_value());
    EXPECT_EQ(a->size(), 32u);
    EXPECT_NE(*a, *b);
    auto none = platform::TryRandomBytes(0);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
}

}  // namespace
