/*
 * Runs CredentialStore against real files in a temporary folder of its own, checking that values
 * persist, that the files stay private and unreadable as text, and that damage is reported. The
 * fixture gives the tests raw byte access to the store and key files, so they can write through
 * one store object, inspect or alter what it left on disk, and then open another object on the
 * same folder. Reopening is what proves persistence, because a new object knows only what Load
 * reads back.
 */
#include "platform/credentials/CredentialStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using platform::CredentialStore;

class CredentialStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep concurrent runs apart. Neither folder level is created
        // here, so the store must make both itself, which the permission check on the folder
        // relies on.
        folder = fs::temp_directory_path() /
                 ("rz_credentials_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name()) / "secure";
        // Removing the parent clears both levels, including leftovers of an interrupted run; a
        // path that does not exist is no error for remove_all.
        fs::remove_all(folder.parent_path());
    }
    void TearDown() override { fs::remove_all(folder.parent_path()); }

    // A file that cannot be opened reads as an empty string, not as a failure.
    static std::string ReadFile(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Truncation keeps a shorter text from leaving the old tail behind, and the temporary stream
    // closes at the end of the statement, so the bytes are written before a store opens the file.
    static void WriteFile(const fs::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    }
    fs::path StorePath() const { return folder / CredentialStore::kStoreFileName; }
    fs::path KeyPath() const { return folder / CredentialStore::kKeyFileName; }

    fs::path folder;
};

// ASCII mixed with three-byte UTF-8 sequences, so bytes above 0x7F have to come back unchanged
// too.
const std::string kPassword = "pa55-\xE4\xB8\xAD\xE6\x96\x87-secret";
const std::string kToken = "0123456789abcdef0123456789abcdef";

TEST_F(CredentialStoreTest, ValuesSurviveReopeningAndRemoval) {
    {
        CredentialStore store(folder);
        ASSERT_TRUE(store.Load().has_value());  // nothing stored yet is fine
        EXPECT_FALSE(store.Get("_Password_").has_value());
        ASSERT_TRUE(store.TrySet("_Password_", kPassword).has_value());
        ASSERT_TRUE(store.TrySet("_Token_", kToken).has_value());
        ASSERT_TRUE(store.TrySet("empty", "").has_value());
        ASSERT_TRUE(store.TrySet("_Token_", kToken + "2").has_value());  // replaced, not appended
    }
    {
        CredentialStore store(folder);
        ASSERT_TRUE(store.Load().has_value());
        EXPECT_EQ(store.Get("_Password_"), kPassword);
        EXPECT_EQ(store.Get("_Token_"), kToken + "2");
        // An empty value still counts as stored: Get holds "" here, while the unknown name below
        // yields no value at all.
        EXPECT_EQ(store.Get("empty"), "");
        EXPECT_FALSE(store.Get("_Missing_").has_value());
        ASSERT_TRUE(store.TryRemove("_Password_").has_value());
        ASSERT_TRUE(store.TryRemove("_Missing_").has_value());
    }
    // A third object shows that the removal itself reached the disk and left the neighbouring
    // token alone.
    CredentialStore store(folder);
    ASSERT_TRUE(store.Load().has_value());
    EXPECT_FALSE(store.Get("_Password_").has_value());
    EXPECT_EQ(store.Get("_Token_"), kToken + "2");
}

TEST_F(CredentialStoreTest, FilesArePrivateWhateverTheUmaskAndLeaveNoTemporaries) {
    // With a zero umask no permission bit is filtered out, so the 0600 expected below must come
    // from the store's own request.
    mode_t old = ::umask(0);
    CredentialStore store(folder);
    // The result is kept and asserted only after the umask is restored; a failed ASSERT returns at
    // once and would leave the whole process with a zero umask.
    auto set = store.TrySet("_Password_", kPassword);
    ::umask(old);
    ASSERT_TRUE(set.has_value()) << set.error().message;
    for (const auto& path : {KeyPath(), StorePath()}) {
        SCOPED_TRACE(path.string());
        struct stat st{};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);  // the folder it created
    // Exactly the key and the store file; a temporary left behind would make it three.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);

    // A key someone made readable to others is narrowed again when read.
    fs::permissions(KeyPath(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                   fs::perms::others_read);
    CredentialStore again(folder);
    ASSERT_TRUE(again.Load().has_value());
    struct stat st{};
    ASSERT_EQ(::stat(KeyPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CredentialStoreTest, ClearTextNeverReachesTheDisk) {
    CredentialStore store(folder);
    ASSERT_TRUE(store.TrySet("_Password_", kPassword).has_value());
    ASSERT_TRUE(store.TrySet("_Token_", kToken).has_value());
    for (const auto& entry : fs::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().string());
        std::string bytes = ReadFile(entry.path());
        // Names are searched for as well as values, and the fragment "pa55" catches a password
        // that is only partly hidden.
        for (const std::string& secret : {kPassword, kToken, std::string("pa55"), std::string("_Password_")})
            EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    }
}

TEST_F(CredentialStoreTest, TamperedStoreIsReportedAndItsValuesAbsent) {
    {
        CredentialStore store(folder);
        ASSERT_TRUE(store.TrySet("_Password_", kPassword).has_value());
    }
    // Both files are captured intact, and each damage case rewrites both from these copies, so one
    // case never builds on another.
    const std::string good = ReadFile(StorePath());
    const std::string goodKey = ReadFile(KeyPath());

    struct Damage {
        const char* what;
        std::string store;
        std::string key;
    };
    std::vector<Damage> damages = {
        {"truncated store", good.substr(0, good.size() - 1), goodKey},
        {"empty store", "", goodKey},
        {"store of clear text", "_Password_=" + kPassword, goodKey},
        {"other key", good, std::string(32, 'k')},
        {"short key", good, goodKey.substr(0, 16)},
        {"no key", good, ""},
    };
    // Every position is covered in turn. XOR with 0x20 changes exactly one bit, for example 0x41
    // to 0x61, so no flipped copy can equal the good file.
    for (std::size_t i = 0; i < good.size(); ++i) {
        std::string flipped = good;
        flipped[i] = static_cast<char>(flipped[i] ^ 0x20);
        damages.push_back({"flipped byte", flipped, goodKey});
    }
    for (const auto& d : damages) {
        SCOPED_TRACE(d.what);
        WriteFile(StorePath(), d.store);
        // An empty key stands for a missing key file, so the file is removed instead of being
        // written with no bytes.
        if (d.key.empty()) fs::remove(KeyPath()); else WriteFile(KeyPath(), d.key);
        CredentialStore store(folder);
        auto loaded = store.Load();
        ASSERT_FALSE(loaded.has_value());
        EXPECT_FALSE(loaded.error().message.empty());
        EXPECT_FALSE(store.Get("_Password_").has_value());
    }

    // After a reported damage the next write starts a sound store again.
    CredentialStore store(folder);
    (void)store.Load();
    // The disk still holds the loop's last case, a store with its final byte flipped beside the
    // good key. The write must succeed over it, and the old password must not come back with the
    // new token.
    ASSERT_TRUE(store.TrySet("_Token_", kToken).has_value());
    CredentialStore reopened(folder);
    ASSERT_TRUE(reopened.Load().has_value());
    EXPECT_EQ(reopened.Get("_Token_"), kToken);
    EXPECT_FALSE(reopened.Get("_Password_").has_value());
}

}  // namespace
