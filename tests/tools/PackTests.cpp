// The release tool: packed output is deterministic and consistent with the resource list, bundles
// carry the shell's filler prefix, the archives hold what the shell extracts.
#include "Digest.h"
#include "FileUtil.h"
#include "ModuleBuild.h"
#include "Release.h"
#include "ReleaseFolders.h"
#include "Signing.h"

#include "shell/boot/BundleOffset.h"
#include "shell/update/ListSignature.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace Redizad::Pack;

namespace {

const fs::path kSource = fs::path(RZ_SOURCE_DIR) / "samples" / "release";
const fs::path kUpdate = fs::path(RZ_SOURCE_DIR) / "samples" / "update";
const fs::path kSampleKey = fs::path(RZ_SOURCE_DIR) / "samples" / "keys" / "sample-release-key.json";

// Returns an empty folder on each call: a name used before gives the same path with its earlier
// content removed.
fs::path TempDir(const std::string& name) {
    static const rztest::TempDir root;  // one folder per test process, removed at exit
    const fs::path dir = root.Path() / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Empty lines are left out, so the counts compared below are counts of entries, whether or not the
// text ends with a newline.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// An empty field in the middle is kept but one at the end is not: "a||b" gives three parts and
// "a|b|" gives two. A list line with nothing after its last separator therefore fails the checks
// for four fields.
std::vector<std::string> Split(const std::string& line, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, sep)) parts.push_back(part);
    return parts;
}

std::map<std::string, std::string> ReadZip(const fs::path& file) {
    std::map<std::string, std::string> entries;
    int err = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &err);
    // EXPECT with a separate return, because a fatal ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_NE(z, nullptr) << file;
    if (z == nullptr) return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, i, 0, &st);
        // The buffer gets the uncompressed size from the entry's record, so a single read can take
        // in the whole entry.
        std::string data(st.size, '\0');
        zip_file_t* f = zip_fopen_index(z, i, 0);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        // Two entries of the same name would become one here, so the size of the map counts
        // distinct names.
        entries[st.name] = data;
    }
    // Closes the archive without writing anything back, which suits one opened for reading.
    zip_discard(z);
    return entries;
}

// The release folder the packed output's hot-update folder serves now.
fs::path Served(const fs::path& out) { return CurrentReleaseFolder(out / "hotupdate"); }

// The keys are paths relative to the folder, so trees in different places can be compared entry by
// entry.
std::map<std::string, std::string> AllFiles(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (auto& [rel, path] : ListFiles(dir)) out[rel] = ReadFile(path);
    return out;
}

}  // namespace

// Packs the same source into two folders. Neither the output path nor the time of the run may find
// its way into the bytes.
TEST(Pack, TwoRunsGiveIdenticalBytes) {
    const fs::path a = TempDir("det-a");
    const fs::path b = TempDir("det-b");
    PackRelease({kSource, a, std::nullopt});
    PackRelease({kSource, b, std::nullopt});
    const auto filesA = AllFiles(a);
    const auto filesB = AllFiles(b);
    ASSERT_FALSE(filesA.empty());
    // With equal counts, finding each name of the first tree in the second also shows that the
    // second has no extra files.
    EXPECT_EQ(filesA.size(), filesB.size());
    for (const auto& [rel, data] : filesA) {
        SCOPED_TRACE(rel);
        ASSERT_TRUE(filesB.count(rel));
        // Compared inside EXPECT_TRUE, so a difference does not print whole binary files into the
        // test output.
        EXPECT_TRUE(data == filesB.at(rel));
    }
}

TEST(Pack, ListedFilesMatchTheirDigestsSizesAndFillers) {
    const fs::path out = TempDir("list");
    PackRelease({kSource, out, std::nullopt});
    const auto lines = Lines(ReadFile(Served(out) / "ablist.txt"));
    ASSERT_GE(lines.size(), 8u);
    std::set<std::string> exts;
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        const auto f = Split(line, '|');
        ASSERT_EQ(f.size(), 4u);
        const std::string& name = f[0];
        const std::string& digest = f[1];
        const std::string& ext = f[3];
        exts.insert(ext);
        EXPECT_EQ(name, Redizad::LowerAscii(name));
        const std::string download = ext == "apk" ? name + "_" + digest + ".apk" : name + "." + ext;
        const std::string data = ReadFile(Served(out) / download);
        EXPECT_EQ(Sha1Upper(data), digest);
        EXPECT_EQ(f[2], SizeMbText(data.size()));
        EXPECT_GT(std::stod(f[2]), 0.0);
        if (ext == "ab") {
            const std::uint64_t offset = Redizad::BundleContentOffset(name);
            ASSERT_GT(offset, 0u);
            ASSERT_GT(data.size(), offset + 8);
            EXPECT_EQ(data.substr(offset, 8), "RZBUNDLE");
            EXPECT_EQ(data.find("RZBUNDLE"), offset) << "the filler must not contain the magic";
        }
    }
    EXPECT_EQ(exts, (std::set<std::string>{"ab", "apk", "dll", "pdb"}));
}

TEST(Pack, ArchivesHoldWhatTheShellExtracts) {
    const fs::path out = TempDir("zips");
    PackRelease({kSource, out, std::nullopt});
    const fs::path streaming = out / "package" / "StreamingAssets";

    const auto abs0 = ReadZip(streaming / "abs0.zip");
    std::set<std::string> startup;
    for (auto& [name, data] : abs0) startup.insert(name);
    EXPECT_EQ(startup, (std::set<std::string>{"buttonsoundplayer.ab", "versionupdater.ab",
                                              "vu_spriteatlasversionupdater.ab"}));

    // Every shipped line has its archive entry (the module under its archive names), byte-exact with
    // the server's copy; the server-only app package is neither listed in the package nor archived.
    const auto abs1 = ReadZip(streaming / "abs1.zip");
    const auto shipped = Lines(ReadFile(streaming / "ablist.txt"));
    EXPECT_EQ(shipped.size(), abs1.size());
    for (const std::string& line : shipped) {
        SCOPED_TRACE(line);
        const auto f = Split(line, '|');
        ASSERT_EQ(f.size(), 4u);
        EXPECT_NE(f[3], "apk");
        std::string entry = f[0] + "." + f[3];
        if (entry == "hotfix.dll") entry = "hotfix.ab";
        if (entry == "hotfix.pdb") entry = "hotfixpdb.ab";
        ASSERT_TRUE(abs1.count(entry));
        EXPECT_EQ(Sha1Upper(abs1.at(entry)), f[1]);
        EXPECT_TRUE(abs1.at(entry) == ReadFile(Served(out) / (f[0] + "." + f[3])));
    }
    for (const char* file : {"app.json", "build-settings.json", "records/cfg.json", "records/localrs.json",
                             "texts/configs/game.txt", "StreamingAssets/config.txt"}) {
        EXPECT_TRUE(fs::is_regular_file(out / "package" / file)) << file;
    }
    const auto app = nlohmann::json::parse(ReadFile(out / "package" / "app.json"));
    EXPECT_EQ(app["packageId"], "com.redizad.brivo");
    EXPECT_EQ(app["buildCode"], 100);
}

// One address given to the packer has to reach both the shell's config text and the WebSocket
// setting of the package.
TEST(Pack, ServerUrlBecomesTheOneFixedUrlLine) {
    const fs::path out = TempDir("url");
    PackRelease({kSource, out, std::string("http://127.0.0.1:45678/")});
    const auto lines = Lines(ReadFile(out / "package" / "StreamingAssets" / "config.txt"));
    ASSERT_FALSE(lines.empty());
    // The slash at the end of the given address is gone, and the line stands last in the file.
    EXPECT_EQ(lines.back(), "fixedurl=http://127.0.0.1:45678");
    int fixed = 0;
    // rfind at position 0 tests for a prefix, and each match adds one to the count.
    for (const auto& l : lines) fixed += l.rfind("fixedurl=", 0) == 0;
    EXPECT_EQ(fixed, 1);
    const auto settings = nlohmann::json::parse(ReadFile(out / "package" / "build-settings.json"));
    // Derived from the same address: the http scheme becomes ws, and the path /ws is added.
    EXPECT_EQ(settings["webSocket"]["url"], "ws://127.0.0.1:45678/ws");

    const auto server = nlohmann::json::parse(ReadFile(out / "devserver.json"));
    ASSERT_EQ(server["entries"].size(), 3u);
    EXPECT_EQ(server["entries"][0]["signingKey"], "SAMPLE-ONLY-gp-signing-key-0001");
    EXPECT_EQ(server["entries"][2]["enabled"], false);
    EXPECT_EQ(server["upgrade"]["code"], 0);

    // A value with "=" would make the shell drop the line; blanks and other schemes are mistakes.
    for (const char* bad : {"http://h/?a=b", "ftp://h", "127.0.0.1:80", "http://a b"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(PackRelease({kSource, TempDir("badurl"), std::string(bad)}), std::runtime_error);
    }
}

TEST(Pack, SizeTextsAreMegabytesAboveZero) {
    struct Case { std::uint64_t bytes; const char* text; };
    // Sizes are bytes divided by 1048576 with up to six decimals and no zeros at the end. One byte
    // is about 0.00000095 and rounds to 0.000001, and zero bytes get that text too, so no size
    // reads as 0. In the last case 10486 bytes are about 0.01000023, which leaves 300.01.
    const Case cases[] = {{0, "0.000001"}, {1, "0.000001"}, {1048576, "1"}, {1572864, "1.5"},
                          {524288, "0.5"}, {1048576ull * 300 + 10486, "300.01"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(SizeMbText(c.bytes), c.text);
    }
}

TEST(Pack, ModuleErrorsNameFileAndLine) {
    EXPECT_NO_THROW(CompileModule({{"Hotfix/A.lua", "Hotfix = {}\n"}}));
    try {
        // The valid source comes first and the broken one second, so the message has to name the
        // file that failed and not just the first.
        CompileModule({{"Hotfix/A.lua", "Hotfix = {}\n"}, {"Hotfix/B.lua", "local x =\n\nfunction(\n"}});
        // FAIL records the failure and returns from the test, so the handler below is reached only
        // through an exception from the compiler.
        FAIL() << "expected a compile error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Hotfix/B.lua:"), std::string::npos) << e.what();
    }
}

TEST(Pack, ALaterReleaseGetsAFolderOfItsOwnAndTheEarlierStaysAsItWas) {
    const fs::path out = TempDir("published");
    PackRelease({kSource, out, std::nullopt});
    const fs::path hot = out / "hotupdate";
    ASSERT_EQ(ReleaseSequences(hot), std::vector<std::uint64_t>{1});
    EXPECT_EQ(ReadFile(hot / kCurrentReleaseFileName), "1\n");
    const auto first = AllFiles(hot / "1");
    const auto before = Lines(first.at("ablist.txt"));

    EXPECT_EQ(WriteHotUpdate(kUpdate, hot), 2u);
    EXPECT_EQ(ReadFile(hot / kCurrentReleaseFileName), "2\n");
    EXPECT_EQ(AllFiles(hot / "1"), first);  // not one byte of the earlier release changed
    const auto after = Lines(ReadFile(hot / "2" / "ablist.txt"));
    ASSERT_EQ(before.size(), after.size());
    std::set<std::string> changed;
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (before[i] != after[i]) changed.insert(Split(after[i], '|')[0] + "." + Split(after[i], '|')[3]);
        const auto f = Split(after[i], '|');
        const std::string download = f[3] == "apk" ? f[0] + "_" + f[1] + ".apk" : f[0] + "." + f[3];
        EXPECT_EQ(Sha1Upper(ReadFile(hot / "2" / download)), f[1]) << download;
    }
    EXPECT_EQ(changed, (std::set<std::string>{"gamelobby.ab", "hotfix.dll", "hotfix.pdb"}));
    // Each release folder holds its list, its signature and exactly the files it lists.
    EXPECT_EQ(AllFiles(hot / "2").size(), after.size() + 2);
    for (const auto& entry : fs::recursive_directory_iterator(hot)) {
        EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
    }
}

// The default is one above the highest folder, a gap left by --sequence included; a number at or below
// an existing folder's is refused and writes nothing.
TEST(Pack, SequenceNumbersOnlyGrow) {
    const fs::path hot = TempDir("sequences");
    EXPECT_EQ(ChooseReleaseSequence(hot / "missing", std::nullopt), 1u);
    fs::create_directories(hot / "3");
    fs::create_directories(hot / "12");
    for (const char* other : {"07", "x1", ".13.partial", "0"}) fs::create_directories(hot / other);
    WriteFile(hot / "99", "a file, not a release folder");
    EXPECT_EQ(ReleaseSequences(hot), (std::vector<std::uint64_t>{3, 12}));
    EXPECT_EQ(ChooseReleaseSequence(hot, std::nullopt), 13u);
    EXPECT_EQ(ChooseReleaseSequence(hot, 40), 40u);
    for (const std::uint64_t refused : {std::uint64_t{0}, std::uint64_t{3}, std::uint64_t{12}, kMaxReleaseSequence + 1}) {
        SCOPED_TRACE(refused);
        EXPECT_THROW(ChooseReleaseSequence(hot, refused), std::runtime_error);
    }

    const fs::path out = TempDir("sequence-out");
    ReleaseOptions options{kSource, out, std::nullopt};
    options.statement.sequence = 7;
    PackRelease(options);
    EXPECT_EQ(CurrentReleaseSequence(out / "hotupdate"), 7u);
    EXPECT_EQ(WriteHotUpdate(kUpdate, out / "hotupdate"), 8u);
    EXPECT_THROW(WriteHotUpdate(kUpdate, out / "hotupdate", std::nullopt, {{8, std::nullopt}}), std::runtime_error);
    EXPECT_EQ(ReleaseSequences(out / "hotupdate"), (std::vector<std::uint64_t>{7, 8}));
    EXPECT_EQ(CurrentReleaseSequence(out / "hotupdate"), 8u);
    // `release` replaces the output whole, but never puts other bytes under a number OUT already holds:
    // clients and caches may hold release 8's list and files.
    const std::string list8 = ReadFile(out / "hotupdate" / "8" / "ablist.txt");
    for (const std::uint64_t refused : {std::uint64_t{7}, std::uint64_t{8}}) {
        SCOPED_TRACE(refused);
        options.statement.sequence = refused;
        EXPECT_THROW(PackRelease(options), std::runtime_error);
        EXPECT_EQ(ReadFile(out / "hotupdate" / "8" / "ablist.txt"), list8);
        EXPECT_EQ(CurrentReleaseSequence(out / "hotupdate"), 8u);
    }
}

TEST(Pack, PruningKeepsTheNewestAndTheCurrentRelease) {
    const fs::path out = TempDir("pruned");
    PackRelease({kSource, out, std::nullopt});
    const fs::path hot = out / "hotupdate";
    WriteHotUpdate(kUpdate, hot);
    WriteHotUpdate(kUpdate, hot, std::nullopt, {{}, 2});
    EXPECT_EQ(ReleaseSequences(hot), (std::vector<std::uint64_t>{2, 3}));
    EXPECT_THROW(WriteHotUpdate(kUpdate, hot, std::nullopt, {{}, 0}), std::runtime_error);
    EXPECT_EQ(ReleaseSequences(hot), (std::vector<std::uint64_t>{2, 3}));
    // Pointed back at an older release by hand (a rollback): that one stays.
    WriteHotUpdate(kUpdate, hot);
    SwitchCurrentRelease(hot, 2);
    EXPECT_EQ(PruneReleases(hot, 1), std::vector<std::uint64_t>{3});
    EXPECT_EQ(ReleaseSequences(hot), (std::vector<std::uint64_t>{2, 4}));
    EXPECT_EQ(CurrentReleaseSequence(hot), 2u);
}

// A publish that fails leaves neither a folder nor a moved pointer behind.
TEST(Pack, AFailedPublishLeavesTheCurrentReleaseAsItWas) {
    const fs::path out = TempDir("publish-fails");
    PackRelease({kSource, out, std::nullopt});
    const fs::path hot = out / "hotupdate";
    EXPECT_THROW(WriteHotUpdate(kUpdate, hot, TempDir("absent-key") / "no-such-key.json"), std::runtime_error);
    // A release written whole that cannot take its place (a file stands there): its staging goes too.
    WriteFile(hot / "2", "in the way");
    EXPECT_THROW(WriteHotUpdate(kUpdate, hot), std::exception);
    EXPECT_FALSE(fs::exists(hot / ".2.partial"));
    EXPECT_EQ(ReadFile(hot / "2"), "in the way");
    fs::remove(hot / "2");
    // A run stopped half-way leaves its hidden staging folder; the next run clears it.
    fs::create_directories(hot / ".2.partial");
    WriteFile(hot / ".2.partial" / "hotfix.dll", "half");
    EXPECT_EQ(ReleaseSequences(hot), std::vector<std::uint64_t>{1});
    EXPECT_EQ(CurrentReleaseSequence(hot), 1u);
    EXPECT_EQ(WriteHotUpdate(kUpdate, hot), 2u);
    EXPECT_FALSE(fs::exists(hot / ".2.partial"));
    EXPECT_NE(ReadFile(hot / "2" / "hotfix.dll"), "half");
}

// Two runs publishing at once would choose one sequence number and share a staging folder.
TEST(Pack, OnePublishAtATime) {
    const fs::path out = TempDir("locked");
    PackRelease({kSource, out, std::nullopt});
    const fs::path hot = out / "hotupdate";
    {
        const PublishLock other(hot);
        try {
            WriteHotUpdate(kUpdate, hot);
            ADD_FAILURE() << "published while another run held the folder";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("another redizad-pack is publishing"), std::string::npos) << e.what();
        }
        EXPECT_EQ(ReleaseSequences(hot), std::vector<std::uint64_t>{1});
    }
    EXPECT_EQ(WriteHotUpdate(kUpdate, hot), 2u);
}

TEST(Pack, ThePointerNamesAnExistingReleaseFolderOrIsAProblem) {
    const fs::path hot = TempDir("pointer");
    EXPECT_EQ(ReadCurrentRelease(hot).sequence, std::nullopt);  // no pointer: the flat layout
    EXPECT_TRUE(ReadCurrentRelease(hot).problem.empty());
    fs::create_directories(hot / "5");
    struct Case {
        std::string text;
        std::optional<std::uint64_t> sequence;
    };
    const Case cases[] = {{"5\n", 5},  {"5", 5},       {"5\r\n", 5},     {" 5\n", std::nullopt}, {"05\n", std::nullopt},
                          {"6\n", std::nullopt},  {"", std::nullopt},  {"5 6\n", std::nullopt}, {"-5\n", std::nullopt},
                          {"9007199254740992\n", std::nullopt}, {"5" + std::string(100, '\n'), std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteFile(hot / kCurrentReleaseFileName, c.text);
        const CurrentRelease current = ReadCurrentRelease(hot);
        EXPECT_EQ(current.sequence, c.sequence);
        EXPECT_EQ(current.problem.empty(), c.sequence.has_value()) << current.problem;
    }
    EXPECT_THROW(CurrentReleaseFolder(hot), std::runtime_error);
}

TEST(Pack, RejectsBundleNamesTheShellWouldMisread) {
    // A bundle whose archive name contains "hotfix" would be renamed into the module on extraction;
    // a one-letter name has no content offset.
    for (const char* name : {"myhotfix", "x", "bad name"}) {
        SCOPED_TRACE(name);
        const fs::path src = TempDir("badbundle-src");
        fs::copy(kSource, src, fs::copy_options::recursive);
        // Replaces the copied description. The module and the key are named by their paths in the
        // source tree, because the copy lies in a temporary folder.
        WriteFile(src / "release.json",
                  R"({"packageId": "p", "versionName": "1", "buildCode": 1, "module": ")" +
                      (fs::path(RZ_SOURCE_DIR) / "module").string() + R"(", "signingKey": ")" + kSampleKey.string() +
                      R"("})");
        WriteFile(src / "bundles" / name / "t.txt", "x");
        // The output folder is emptied for each name, so no round meets files of an earlier one.
        EXPECT_THROW(PackRelease({src, TempDir("badbundle-out"), std::nullopt}), std::runtime_error);
    }
}

namespace {

// The public key a packed package trusts.
platform::Ed25519PublicKey PackageKey(const fs::path& out) {
    const auto settings = nlohmann::json::parse(ReadFile(out / "package" / "build-settings.json"));
    return platform::FromHex<32>(settings.value("releasePublicKey", std::string())).value_or(platform::Ed25519PublicKey{});
}

// The statement in a hot-update folder, checked as a client of the sample package with `keys` (by default
// the package's own key) and nothing installed would check it.
platform::Result<Redizad::ReleaseStatement> Statement(const fs::path& out,
                                                      std::vector<platform::Ed25519PublicKey> keys = {}) {
    const fs::path hot = Served(out);
    if (keys.empty()) keys.push_back(PackageKey(out));
    return Redizad::TryVerifyReleaseStatement(ReadFile(hot / "ablist.txt"), ReadFile(hot / Redizad::kListSignatureFileName),
                                              {keys, "com.redizad.brivo", 0, 0});
}

bool ListVerifies(const fs::path& out) { return static_cast<bool>(Statement(out)); }

// A release on top of the sample: its own release.json members and, if given, its build settings.
fs::path Overlay(const std::string& name, const std::string& members, const std::string& buildSettings = "") {
    const fs::path src = TempDir(name);
    // The members are pasted straight after the base path, so a non-empty text has to begin with a
    // comma: ', "signingKey": null' gives a description with base and signingKey. An empty text
    // leaves base alone.
    WriteFile(src / "release.json", R"({"base": ")" + kSource.string() + "\"" + members + "}");
    if (!buildSettings.empty()) WriteFile(src / "build-settings.json", buildSettings);
    return src;
}

}  // namespace

TEST(Pack, TheServersListIsSignedWithTheKeyThePackageCarries) {
    const fs::path out = TempDir("signed");
    PackRelease({kSource, out, std::nullopt});
    EXPECT_TRUE(ListVerifies(out));
    // The check above would also pass with some other matching pair of keys; this one ties the
    // package to the sample key file.
    EXPECT_EQ(PackageKey(out), LoadSigningKey(kSampleKey).publicKey);
    // The shipped list is part of the package and has no signature of its own; no secret is shipped.
    EXPECT_FALSE(fs::exists(out / "package" / "StreamingAssets" / Redizad::kListSignatureFileName));
    // Searches the whole output, server files included, for the text of the private key.
    for (auto& [rel, path] : ListFiles(out)) {
        EXPECT_EQ(ReadFile(path).find(nlohmann::json::parse(ReadFile(kSampleKey)).at("privateKey").get<std::string>()),
                  std::string::npos)
            << rel;
    }
    // A later release's list is signed too.
    WriteHotUpdate(kUpdate, out / "hotupdate");
    // The package was not touched by the update, so the new list has to be signed with the same
    // key as before.
    EXPECT_TRUE(ListVerifies(out));
}

TEST(Pack, KeysAreMadeOnceKeptPrivateAndCheckedAgainstThePackage) {
    const fs::path dir = TempDir("keys");
    const SigningKey made = WriteNewSigningKey(dir / "k.json");
    // Exactly read and write for the owner (0600): group and others get no access.
    EXPECT_EQ((fs::status(dir / "k.json").permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_THROW(WriteNewSigningKey(dir / "k.json"), std::runtime_error);  // never overwritten
    EXPECT_EQ(LoadSigningKey(dir / "k.json").publicKey, made.publicKey);
    auto tampered = nlohmann::json::parse(ReadFile(dir / "k.json"));
    // The private half stays and the public half is taken from another key, so loading has to
    // notice that the two do not belong together.
    tampered["publicKey"] = LoadSigningKey(kSampleKey).PublicKeyHex();
    WriteFile(dir / "tampered.json", tampered.dump());
    EXPECT_THROW(LoadSigningKey(dir / "tampered.json"), std::runtime_error);

    // Another key than the one the package's build settings name.
    EXPECT_THROW(PackRelease({kSource, TempDir("other-key"), std::nullopt, dir / "k.json"}), std::runtime_error);
    // No key at all.
    const std::string settings = ReadFile(kSource / "build-settings.json");
    // The null takes away the signing key that the overlay would inherit from its base, while the
    // inherited build settings still name a public key.
    EXPECT_THROW(PackRelease({Overlay("nokey", R"(, "signingKey": null)"), TempDir("nokey-out"), std::nullopt}),
                 std::runtime_error);
    // Build settings without a key take the signing key's.
    auto bare = nlohmann::json::parse(settings);
    // With no public key in the settings there is nothing for the new key to disagree with, and
    // the packer has to fill the member in.
    bare.erase("releasePublicKey");
    const fs::path out = TempDir("fresh-key-out");
    // The key file given in the options is used in place of the one from the base release; the two
    // checks below confirm it in the package and in the signature.
    PackRelease({Overlay("fresh-key", "", bare.dump()), out, std::nullopt, dir / "k.json"});
    EXPECT_EQ(PackageKey(out), made.publicKey);
    EXPECT_TRUE(ListVerifies(out));
}

// The command line as the docs show it: every subcommand is reachable, keygen included, and the top
// level help points at each subcommand's own.
TEST(Pack, TheCommandLineOffersEverySubcommand) {
    const fs::path dir = TempDir("cli");
    const auto run = [&](const std::string& args) {
        const std::string command = std::string(RZ_PACK_EXE) + " " + args + " > " + (dir / "out.txt").string() + " 2>&1";
        return std::system(command.c_str());
    };
    EXPECT_EQ(run("keygen " + (dir / "k.json").string()), 0);
    EXPECT_EQ((fs::status(dir / "k.json").permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(ReadFile(dir / "out.txt").find("\"releasePublicKeys\": [\"" + LoadSigningKey(dir / "k.json").PublicKeyHex()),
              std::string::npos);
    const std::string key = ReadFile(dir / "k.json");
    EXPECT_NE(run("keygen " + (dir / "k.json").string()), 0);  // never overwritten
    EXPECT_EQ(ReadFile(dir / "k.json"), key);
    EXPECT_EQ(run("--help"), 0);
    const std::string help = ReadFile(dir / "out.txt");
    for (const char* sub : {"release --help", "hotupdate --help", "keygen --help"}) {
        SCOPED_TRACE(sub);
        EXPECT_NE(help.find(sub), std::string::npos);
        EXPECT_EQ(run(sub), 0);
    }
    // A release folder is never written twice.
    const fs::path hot = TempDir("cli-hot");
    EXPECT_EQ(run("hotupdate " + kUpdate.string() + " --into " + hot.string() + " --sequence 5"), 0);
    EXPECT_NE(ReadFile(dir / "out.txt").find("as release 5"), std::string::npos);
    EXPECT_NE(run("hotupdate " + kUpdate.string() + " --into " + hot.string() + " --sequence 5"), 0);
    EXPECT_NE(ReadFile(dir / "out.txt").find("never rewritten"), std::string::npos);
    EXPECT_NE(run("hotupdate " + kUpdate.string() + " --into " + hot.string() + " --keep 0"), 0);
    EXPECT_EQ(ReleaseSequences(hot), std::vector<std::uint64_t>{5});
    EXPECT_NE(run("pack"), 0);
    EXPECT_NE(ReadFile(dir / "out.txt").find("unknown subcommand \"pack\""), std::string::npos);
}

// A run that fails (here: its signing key cannot be read) leaves the previous output as it was, and
// where there was none, no output folder at all: never a half-made package that fails later, further
// from the cause.
TEST(Pack, AFailedRunLeavesNoHalfMadeOutput) {
    const fs::path missingKey = TempDir("absent") / "no-such-key.json";
    const fs::path fresh = TempDir("failed-fresh") / "out";
    EXPECT_THROW(PackRelease({kSource, fresh, std::nullopt, missingKey}), std::runtime_error);
    EXPECT_FALSE(fs::exists(fresh));

    const fs::path out = TempDir("failed-over");
    PackRelease({kSource, out, std::nullopt});
    const auto before = ListFiles(out);
    EXPECT_THROW(PackRelease({kSource, out, std::nullopt, missingKey}), std::runtime_error);
    const auto after = ListFiles(out);
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [rel, path] : before) {
        SCOPED_TRACE(rel);
        ASSERT_TRUE(after.count(rel));
        EXPECT_EQ(ReadFile(after.at(rel)), ReadFile(path));
    }
    EXPECT_TRUE(ListVerifies(out));
}

TEST(Pack, AnUnsignedDevelopmentReleaseHasNoSignature) {
    auto settings = nlohmann::json::parse(ReadFile(kSource / "build-settings.json"));
    settings.erase("releasePublicKey");
    settings["unsignedDevelopmentRelease"] = true;
    const fs::path out = TempDir("unsigned-out");
    PackRelease({Overlay("unsigned", R"(, "signingKey": null)", settings.dump()), out, std::nullopt});
    EXPECT_TRUE(fs::exists(Served(out) / "ablist.txt"));
    EXPECT_FALSE(fs::exists(Served(out) / Redizad::kListSignatureFileName));
}

// A native module replaces the compiled Lua module: shipped and served as "hotfix.dll", listed (and so
// signed) with its digest, with no symbol file, and the package says to enter it by reflection.
TEST(Pack, ANativeModuleIsShippedAsTheListedHotfixDll) {
    const fs::path out = TempDir("native");
    const std::string library = ReadFile(RZ_NATIVE_SAMPLE);
    ReleaseOptions options{kSource, out, std::nullopt};
    options.nativeModule = fs::path(RZ_NATIVE_SAMPLE);
    PackRelease(options);
    EXPECT_EQ(ReadFile(Served(out) / "hotfix.dll"), library);
    EXPECT_FALSE(fs::exists(Served(out) / "hotfix.pdb"));
    const std::string listed = "hotfix|" + Sha1Upper(library) + "|";
    EXPECT_NE(ReadFile(Served(out) / "ablist.txt").find(listed), std::string::npos);
    EXPECT_NE(ReadFile(out / "package" / "StreamingAssets" / "ablist.txt").find(listed), std::string::npos);
    EXPECT_TRUE(ListVerifies(out));
    EXPECT_EQ(ReadZip(out / "package" / "StreamingAssets" / "abs1.zip")["hotfix.ab"], library);
    const auto settings = nlohmann::json::parse(ReadFile(out / "package" / "build-settings.json"));
    EXPECT_TRUE(settings.value("nativeModuleEntry", false));
    // Without one, the package interprets its module.
    const fs::path plain = TempDir("plain");
    PackRelease({kSource, plain, std::nullopt});
    EXPECT_FALSE(nlohmann::json::parse(ReadFile(plain / "package" / "build-settings.json")).contains("nativeModuleEntry"));

    // A file that is no shared library is refused.
    WriteFile(TempDir("notlib") / "x.so", "return {}");
    EXPECT_THROW(BuildRelease(kSource, TempDir("notlib") / "x.so"), std::runtime_error);
}

// Packs the same source with and without the test option and compares the two trees file by file.
TEST(Pack, ATestBuildDiffersOnlyInTheRecordsTestFlags) {
    const fs::path release = TempDir("test-build-release");
    const fs::path test = TempDir("test-build-test");
    PackRelease({kSource, release, std::nullopt});
    ReleaseOptions options{kSource, test, std::nullopt};
    options.testBuild = true;
    PackRelease(options);
    const auto cfg = nlohmann::json::parse(ReadFile(test / "package" / "records" / "cfg.json"));
    auto expected = nlohmann::json::parse(ReadFile(kSource / "cfg.json"));
    // With at least two entries the test shows that the flag is set on each of them and not on the
    // first alone.
    ASSERT_GE(expected["gameSrevers"].size(), 2u);
    // The expected records are built from the source file, so apart from this flag the packer may
    // not change them.
    for (auto& entry : expected["gameSrevers"]) entry["IS_TEST_APP"] = true;
    EXPECT_EQ(cfg, expected);
    const auto filesRelease = AllFiles(release);
    const auto filesTest = AllFiles(test);
    ASSERT_EQ(filesRelease.size(), filesTest.size());
    for (const auto& [rel, data] : filesRelease) {
        SCOPED_TRACE(rel);
        ASSERT_TRUE(filesTest.count(rel));
        // One comparison covers both sides: the records file has to differ between the builds, and
        // every other file has to be identical.
        EXPECT_EQ(data == filesTest.at(rel), rel != "package/records/cfg.json");
    }
}

// The statement beside the server's list names the package, a sequence that grows with each release
// written into the same folder (unless one is given) and an expiry when one is asked for.
TEST(Pack, EachReleaseIntoAFolderStatesTheNextSequence) {
    const fs::path out = TempDir("sequence");
    const fs::path hot = out / "hotupdate";
    PackRelease({kSource, out, std::nullopt});
    const auto first = Statement(out);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(first->claim.packageId, "com.redizad.brivo");
    EXPECT_EQ(first->claim.sequence, 1u);
    EXPECT_FALSE(first->claim.expiresAt);
    WriteHotUpdate(kUpdate, hot);
    EXPECT_EQ(Statement(out)->claim.sequence, 2u);
    WriteHotUpdate(kUpdate, hot, std::nullopt, {{40, ParseExpiry("2030-06-01")}});
    const auto given = Statement(out);
    ASSERT_TRUE(given) << given.error().message;
    EXPECT_EQ(given->claim.sequence, 40u);
    EXPECT_EQ(given->claim.expiresAt, Redizad::ParseUtcTime("2030-06-01T00:00:00Z"));
    // Going back behind the folder's release is refused, and the folder keeps that one.
    EXPECT_THROW(WriteHotUpdate(kUpdate, hot, std::nullopt, {{39, std::nullopt}}), std::runtime_error);
    EXPECT_EQ(Statement(out)->claim.sequence, 40u);
    // A folder of the flat layout: its statement counts as a release, an old one-line signature as none.
    const fs::path flat = TempDir("sequence-flat");
    WriteFile(flat / Redizad::kListSignatureFileName, ReadFile(Served(out) / Redizad::kListSignatureFileName));
    EXPECT_THROW(WriteHotUpdate(kUpdate, flat, std::nullopt, {{40, std::nullopt}}), std::runtime_error);
    EXPECT_EQ(WriteHotUpdate(kUpdate, flat), 41u);
    const fs::path old = TempDir("sequence-old");
    WriteFile(old / Redizad::kListSignatureFileName, "ed25519 " + std::string(64, 'a') + " " + std::string(128, 'b') + "\n");
    EXPECT_EQ(WriteHotUpdate(kUpdate, old), 1u);
    // A statement that cannot be read stops the run: the next sequence is unknown.
    const fs::path unreadable = TempDir("sequence-unreadable");
    WriteFile(unreadable / Redizad::kListSignatureFileName, "redizad release statement v2\n");
    EXPECT_THROW(WriteHotUpdate(kUpdate, unreadable), std::runtime_error);
    EXPECT_THROW(ParseExpiry("2030-06-01 00:00"), std::runtime_error);
}

// Rotation: a package trusting the old and the new key may be signed with the new one; once the old key
// is retired from the package, a release signed with it is refused.
TEST(Pack, SignsOnlyWithAKeyThePackageTrusts) {
    const fs::path dir = TempDir("rotation");
    const SigningKey next = WriteNewSigningKey(dir / "next.json");
    auto settings = nlohmann::json::parse(ReadFile(kSource / "build-settings.json"));
    settings["releasePublicKeys"] = {next.PublicKeyHex()};
    const fs::path out = TempDir("rotation-out");
    PackRelease({Overlay("rotation-both", "", settings.dump()), out, std::nullopt, dir / "next.json"});
    EXPECT_TRUE(Statement(out, {next.publicKey}));
    EXPECT_FALSE(Statement(out, {LoadSigningKey(kSampleKey).publicKey}));
    settings.erase("releasePublicKey");
    EXPECT_THROW(PackRelease({Overlay("rotation-new", "", settings.dump()), TempDir("rotation-new-out"), std::nullopt}),
                 std::runtime_error);
    settings["releasePublicKeys"] = "not a list";
    EXPECT_THROW(PackRelease({Overlay("rotation-bad", "", settings.dump()), TempDir("rotation-bad-out"), std::nullopt,
                              dir / "next.json"}),
                 std::runtime_error);
}

TEST(Pack, TheCommandLineTakesTheSequenceAndTheExpiry) {
    const fs::path dir = TempDir("cli-statement");
    const fs::path out = dir / "out";
    const auto run = [&](const std::string& args) {
        const std::string command = std::string(RZ_PACK_EXE) + " " + args + " > " + (dir / "out.txt").string() + " 2>&1";
        return std::system(command.c_str());
    };
    ASSERT_EQ(run("release " + kSource.string() + " --out " + out.string() + " --sequence 5 --expires 2031-01-01T06:00:00Z"), 0)
        << ReadFile(dir / "out.txt");
    auto statement = Statement(out);
    ASSERT_TRUE(statement) << statement.error().message;
    EXPECT_EQ(statement->claim.sequence, 5u);
    EXPECT_EQ(statement->claim.expiresAt, Redizad::ParseUtcTime("2031-01-01T06:00:00Z"));
    const std::string into = kUpdate.string() + " --into " + (out / "hotupdate").string();
    ASSERT_EQ(run("hotupdate " + into + " --expires 2001-01-01"), 0) << ReadFile(dir / "out.txt");
    EXPECT_NE(ReadFile(dir / "out.txt").find("warning: --expires 2001-01-01 has passed"), std::string::npos);
    EXPECT_EQ(Statement(out)->claim.sequence, 6u);
    for (const char* bad : {" --sequence 0", " --sequence x", " --expires tomorrow", " --sequence 4"}) {
        SCOPED_TRACE(bad);
        EXPECT_NE(run("hotupdate " + into + bad), 0);
        EXPECT_EQ(Statement(out)->claim.sequence, 6u);
    }
}
