/*
 * Checks how startup configuration is read: the lines of config.txt, the cfg record with its list
 * of game servers, the key=value texts under configs, and the local resource server record. Parsed
 * settings live in static members and are cached for the process, so tests reset them before
 * loading and between table rows. The identifier links the first two parts: config.txt puts it
 * into the preferences, and the cfg record uses it as the key for choosing a server. The fixture
 * supplies the engine, the package folder and a log capture, and many expectations are on logged
 * text.
 */
#include <gtest/gtest.h>

#include "platform/engine/PreferenceStore.h"
#include "shell/boot/ConfigReader.h"
#include "shell/boot/LocalResServerConfig.h"
#include "tests/boot/BootTestSupport.h"

namespace {

using platform::Json;
using Redizad::LocalAppConfig;

// ---- config.txt -------------------------------------------------------------------------------------

struct ConfigCase {
    // The check runs after the text has been applied and looks at the static settings, so it needs
    // no captures.
    const char* name;
    const char* text;
    std::function<void()> check;
};

// A line counts only if splitting it at = and dropping empty pieces leaves exactly two. So a==b is
// accepted, a=b=c has three pieces and is ignored, and a key with an empty value has just one.
// Keys are compared without trimming or case folding, and a rejected line leaves the default in
// place.
TEST(LocalAppConfigLines, ParsesLinesExactlyAsWritten) {
    const ConfigCase cases[] = {
        {"comment at column 0", "#fixedurl=http://a", [] { EXPECT_EQ(LocalAppConfig::FixedUrl, ""); }},
        {"blank then # is not a comment but has no =", "  #fixedurl", [] { EXPECT_EQ(LocalAppConfig::FixedUrl, ""); }},
        {"blank then # with = is an unknown key", "  #fixedurl=http://a",
         [] { EXPECT_EQ(LocalAppConfig::FixedUrl, ""); }},
        {"a==b keeps two pieces", "fixedurl==http://a", [] { EXPECT_EQ(LocalAppConfig::FixedUrl, "http://a"); }},
        {"a=b=c is ignored", "fixedurl=http://a?x=1", [] { EXPECT_EQ(LocalAppConfig::FixedUrl, ""); }},
        {"leading blank in the key", " fixedurl=http://a", [] { EXPECT_EQ(LocalAppConfig::FixedUrl, ""); }},
        {"blank around =", "fixedurl = http://a", [] { EXPECT_EQ(LocalAppConfig::FixedUrl, ""); }},
        {"empty value leaves one piece", "fixedurl=", [] { EXPECT_EQ(LocalAppConfig::FixedUrl, ""); }},
        {"comma is a thousands separator", "MinScreenRatio=1,5",
         [] { EXPECT_FLOAT_EQ(LocalAppConfig::MinScreenRatio, 15.0f); }},
        {"decimal point", "TargetScreenRatio=2.1", [] { EXPECT_FLOAT_EQ(LocalAppConfig::TargetScreenRatio, 2.1f); }},
        {"later line wins", "ONESIGNAL_LOG_LEVEL=1\nONESIGNAL_LOG_LEVEL=6",
         [] { EXPECT_EQ(LocalAppConfig::ONESIGNAL_LOG_LEVEL, 6); }},
        {"keys are case-sensitive", "FIXEDURL=http://a\nminscreenratio=3", [] {
             // Both settings still have their defaults, since neither spelling matches a known
             // key.
             EXPECT_EQ(LocalAppConfig::FixedUrl, "");
             EXPECT_FLOAT_EQ(LocalAppConfig::MinScreenRatio, 1.77f);
         }},
        {"unknown keys are ignored", "colour=blue\nExtractFileVersion=3",
         [] { EXPECT_EQ(LocalAppConfig::ExtractFileVersion, 3); }},
        {"CR, LF and CRLF all end lines", "fixedurl=http://a\r\rlocalhotfix=TRUE\r\nlocalhotfixurl=http://b\n", [] {
             // The doubled CR produces an empty line, which does no harm. The value before the
             // CRLF must parse as a boolean, so no CR may remain attached to it.
             EXPECT_EQ(LocalAppConfig::FixedUrl, "http://a");
             EXPECT_TRUE(LocalAppConfig::UseLocalHotfix);
             EXPECT_EQ(LocalAppConfig::UseLocalHotfixUrl, "http://b");
         }},
        {"BUGLY_DEBUGMODE is value > 0", "BUGLY_DEBUGMODE=2", [] { EXPECT_TRUE(LocalAppConfig::BUGLY_DEBUGMODE); }},
        {"integers allow surrounding blanks and a sign", "ONESIGNAL_ALERT_LEVEL= -2 ",
         [] { EXPECT_EQ(LocalAppConfig::ONESIGNAL_ALERT_LEVEL, -2); }},
        {"a value that does not parse skips only its line", "ONESIGNAL_LOG_LEVEL=loud\nMinScreenRatio=x\nlocalhotfix=yes\n"
                                                            "ONESIGNAL_ALERT_LEVEL=3",
         [] {
             // The first three lines are bad and keep their defaults of 4, 1.77 and false, while
             // the fourth is still applied. One bad value must not end the parsing.
             EXPECT_EQ(LocalAppConfig::ONESIGNAL_LOG_LEVEL, 4);
             EXPECT_FLOAT_EQ(LocalAppConfig::MinScreenRatio, 1.77f);
             EXPECT_FALSE(LocalAppConfig::UseLocalHotfix);
             EXPECT_EQ(LocalAppConfig::ONESIGNAL_ALERT_LEVEL, 3);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a reset, a value set by one row could satisfy or spoil the next.
        LocalAppConfig::ResetForTests();
        (void)LocalAppConfig::ApplyText(c.text);
        c.check();
    }
    // Leaves the defaults behind for whatever test runs next in this process.
    LocalAppConfig::ResetForTests();
}

TEST(LocalAppConfigLines, BadValuesAreWarnedWithLineAndKey) {
    // Created before the text is applied, so that the warning is caught.
    platform::LogCapture capture;
    LocalAppConfig::ResetForTests();
    (void)LocalAppConfig::ApplyText("# header\nONESIGNAL_LOG_LEVEL=loud\n");
    const auto lines = capture.Lines();
    // Exactly one message: the comment line must not produce any.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, platform::LogLevel::Warning);
    EXPECT_NE(lines[0].text.find("line 2"), std::string::npos);
    EXPECT_NE(lines[0].text.find("ONESIGNAL_LOG_LEVEL=loud"), std::string::npos);
    LocalAppConfig::ResetForTests();
}

// ApplyText hands the identifier back to its caller instead of keeping it in a static setting. A
// line that is commented out gives the same empty result as no line at all.
TEST(LocalAppConfigLines, IdentifierIsReturnedLastLineWins) {
    EXPECT_EQ(LocalAppConfig::ApplyText("identifier=a\nidentifier=b"), "b");
    EXPECT_EQ(LocalAppConfig::ApplyText("#identifier=a"), "");
}

using LocalAppConfigFile = boottest::BootTest;

// The preference is written at each start, even when the file has no identifier line, so an
// identifier from an earlier start does not linger.
TEST_F(LocalAppConfigFile, IdentifierLineIsStoredAtEveryStart) {
    WriteConfigTxt("identifier=abc\n");
    RunLocalAppConfigInit();
    EXPECT_EQ(engine->Preferences().GetString("_CSIdentifierKey_"), "abc");
    EXPECT_TRUE(capture->Contains("=========================加载本地配置========================="));

    WriteConfigTxt("ONESIGNAL_LOG_LEVEL=2\n");
    RunLocalAppConfigInit();
    // The fallback "unset" would be returned if the key were missing, so the empty result shows
    // that an empty string was really stored.
    EXPECT_EQ(engine->Preferences().GetString("_CSIdentifierKey_", "unset"), "");
}

// A missing file is only a warning: settings keep their defaults, and the old identifier is
// cleared just as with a file that has no such line.
TEST_F(LocalAppConfigFile, MissingFileWarnsAndClearsTheIdentifier) {
    engine->Preferences().SetString("_CSIdentifierKey_", "old");
    RunLocalAppConfigInit();
    EXPECT_EQ(engine->Preferences().GetString("_CSIdentifierKey_", "unset"), "");
    const int at = capture->IndexOf("加载本地配置文件失败：error=");
    // Has to be an ASSERT, because the next line uses the value as an index.
    ASSERT_GE(at, 0);
    EXPECT_EQ(capture->Lines()[at].level, platform::LogLevel::Warning);
    EXPECT_TRUE(capture->Contains("responseCode=404"));
    EXPECT_FLOAT_EQ(LocalAppConfig::MinScreenRatio, 1.77f);
}

// ---- cfg: identifier key and server selection ------------------------------------------------------

class AppConfigSelection : public boottest::BootTest {
protected:
    // Writes a record with the given servers and loads it from a clean state. The preference and
    // the fixed identifier must be set before the call if they are to affect the selection. A
    // failed ASSERT ends only this helper, not the test that called it.
    void Load(const Json& servers) {
        WriteCfg(Json{{"gameSrevers", servers}});
        AppConfig::ResetForTests();
        ASSERT_TRUE(AppConfig::Init());
    }
};

// The order is fixed identifier, then stored preference, then package identifier. An empty string
// at one level counts as not set and falls through to the next, which is how the first row reaches
// the package identifier.
TEST_F(AppConfigSelection, IdentifierKeyPrecedence) {
    struct Case { const char* name; const char* fixedId; const char* stored; const char* expected; };
    const Case cases[] = {
        {"package identifier when nothing else", "", "", "com.redizad.brivo"},
        {"stored identifier beats the package", "", "stored", "stored"},
        {"fix_appconfig_bundleid beats both", "fixed", "stored", "fixed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Also clears the cached key; otherwise each row after the first would get the answer of
        // the row before.
        boottest::ResetBootStatics();
        LocalAppConfig::FixedAppconfigBundleId = c.fixedId;
        engine->Preferences().SetString("_CSIdentifierKey_", c.stored);
        EXPECT_EQ(AppConfig::IdentifierKey(), c.expected);
        // Cached for the process: a later change of the preference does not move it.
        engine->Preferences().SetString("_CSIdentifierKey_", "later");
        EXPECT_EQ(AppConfig::IdentifierKey(), c.expected);
    }
}

// The selected number is the position in the complete list, with disabled and non-matching entries
// counted. In the second row the matches are at 0 and 2, so 2 wins. Without an enabled match the
// number is -1 and the address is empty.
TEST_F(AppConfigSelection, LastEnabledMatchWinsDisabledNever) {
    struct Case { const char* name; Json servers; const char* key; int selected; const char* ip; };
    const Case cases[] = {
        {"single match", Json::array({boottest::Entry("k", true, "http://a")}), "k", 0, "http://a"},
        {"last enabled of two wins",
         Json::array({boottest::Entry("k", true, "http://a"), boottest::Entry("x", true, "http://x"),
                      boottest::Entry("k", true, "http://b")}),
         "k", 2, "http://b"},
        {"disabled later match never wins",
         Json::array({boottest::Entry("k", true, "http://a"), boottest::Entry("k", false, "http://b")}), "k", 0,
         "http://a"},
        {"only a disabled match selects nothing", Json::array({boottest::Entry("k", false, "http://b")}), "k", -1, ""},
        {"comparison is ordinal", Json::array({boottest::Entry("K", true, "http://a")}), "k", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset comes before the new key is stored and the record loaded, so the selection
        // cannot use the key cached for the previous row.
        boottest::ResetBootStatics();
        engine->Preferences().SetString("_CSIdentifierKey_", c.key);
        Load(c.servers);
        EXPECT_EQ(AppConfig::inst->selectedGS(), c.selected);
        EXPECT_EQ(AppConfig::inst->target_GSURL(), c.ip);
    }
}

// A failed selection leaves the config loaded and usable, with empty values in place of a
// server's, and logs what was looked for and what was available.
TEST_F(AppConfigSelection, NoMatchIsAnErrorNamingKeyAndEnabledIdentifiers) {
    engine->Preferences().SetString("_CSIdentifierKey_", "nope");
    Load(Json::array({boottest::Entry("a", true, "http://a"), boottest::Entry("b", false, "http://b"),
                      boottest::Entry("c", true, "http://c")}));
    // Entry b is disabled and therefore missing from the list; the order of the record is kept.
    EXPECT_EQ(AppConfig::inst->GSIdentifiers(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(AppConfig::inst->selectedGS(), -1);
    EXPECT_EQ(AppConfig::inst->targetAUTHKEY(), "");  // an empty entry, not a read past the array
    EXPECT_EQ(AppConfig::inst->selectedGS(), -1);
    // The selection was asked for several times above, but the error is logged once.
    EXPECT_EQ(capture->Count("no enabled game-server entry has the identifier key \"nope\"; enabled identifiers: [a, c]"), 1);
}

// Changing the preference alone has no effect, because key and selection are cached. Only
// InitClear makes both be worked out again.
TEST_F(AppConfigSelection, InitClearSelectsAgainWithTheNewKey) {
    engine->Preferences().SetString("_CSIdentifierKey_", "a");
    Load(Json::array({boottest::Entry("a", true, "http://a"), boottest::Entry("b", true, "http://b")}));
    EXPECT_EQ(AppConfig::inst->target_GSURL(), "http://a");
    engine->Preferences().SetString("_CSIdentifierKey_", "b");
    // Still the first server, although the preference already names the second.
    EXPECT_EQ(AppConfig::inst->target_GSURL(), "http://a");
    ASSERT_TRUE(AppConfig::InitClear());
    EXPECT_EQ(AppConfig::inst->target_GSURL(), "http://b");
}

TEST_F(AppConfigSelection, ExtractFileVersionOverrideAndServerUrl) {
    Load(Json::array({boottest::Entry("com.redizad.brivo", true, "http://a")}));
    EXPECT_EQ(AppConfig::inst->ExtractFileVersion(), 1);
    // Zero means no override, so the value of the loaded config is used. A local value of 5
    // replaces it.
    LocalAppConfig::ExtractFileVersion = 0;
    EXPECT_EQ(AppConfig::inst->ExtractFileVersion(), 1);
    LocalAppConfig::ExtractFileVersion = 5;
    EXPECT_EQ(AppConfig::inst->ExtractFileVersion(), 5);
    // With no fixed address the selected server's is returned. Once FixedUrl is set it takes
    // precedence, and the selection no longer matters.
    EXPECT_EQ(LocalAppConfig::GameSververUrl(), "http://a");
    LocalAppConfig::FixedUrl = "http://fixed";
    EXPECT_EQ(LocalAppConfig::GameSververUrl(), "http://fixed");
}

// Compares complete texts, so a change in wording, colour tags or punctuation is noticed here.
TEST_F(AppConfigSelection, RecordTextsAndDefaults) {
    Load(Json::array({boottest::Entry("com.redizad.brivo", true, "http://a")}));
    EXPECT_TRUE(capture->Contains("=========================加载配置========================="));
    EXPECT_TRUE(capture->Contains("<color=yellow>identifier=com.redizad.brivo Build=100</color>"));
    EXPECT_EQ(AppConfig::inst->toStringEx(), "版本号:【100】");
    EXPECT_EQ(AppConfig::inst->gameSrevers[0].ToString(),
              "GameServer:[ entry http://a com.redizad.brivo=>com.redizad.brivo.sign ip=http://a]");
    // The test passes in nothing but the server list, so it has not chosen this value or the three
    // after it.
    EXPECT_TRUE(AppConfig::inst->ABOffsetEncypt);
    EXPECT_EQ(AppConfig::inst->GuideAB, AppConfigAB::B);
    EXPECT_EQ(AppConfig::inst->TestDeviceUID, "100001");
    EXPECT_FALSE(AppConfig::inst->UseTestAccountEmail);
}

// Goes through three failures in turn: no file, a file that is not JSON, and valid JSON with a
// field of the wrong type. Init returns false for each, and LoadError names the place.
TEST_F(AppConfigSelection, MissingOrBrokenRecordIsAnErrorNamingTheFile) {
    EXPECT_FALSE(AppConfig::Init());
    // After a failed Init there is no instance, so code that uses inst has to check the result
    // first.
    EXPECT_EQ(AppConfig::inst, nullptr);
    EXPECT_NE(AppConfig::LoadError().find("records/cfg.json"), std::string::npos);
    rztest::WriteFile(Package() / "records" / "cfg.json", "{not json");
    EXPECT_FALSE(AppConfig::Init());
    EXPECT_NE(AppConfig::LoadError().find("cfg.json"), std::string::npos);
    // The text "yes" is not converted to a boolean. The error gives the path to the field
    // including the array index, which matters in a long server list.
    WriteCfg(Json{{"gameSrevers", Json::array({Json{{"enabled", "yes"}}})}});
    EXPECT_FALSE(AppConfig::Init());
    EXPECT_NE(AppConfig::LoadError().find("gameSrevers[0].enabled"), std::string::npos);
}

// Keeps the sample shipped in the source tree loadable. No identifier is stored, so the package's
// own one picks entry 0.
TEST_F(AppConfigSelection, TheSampleRecordLoads) {
    rztest::WriteFile(Package() / "records" / "cfg.json", rztest::ReadFile(RZ_SOURCE_DIR "/samples/release/cfg.json"));
    ASSERT_TRUE(AppConfig::Init());
    EXPECT_EQ(AppConfig::inst->gameSrevers.size(), 3u);
    EXPECT_EQ(AppConfig::inst->selectedGS(), 0);
    // Two identifiers for three entries, as disabled entries are left out.
    EXPECT_EQ(AppConfig::inst->GSIdentifiers(), (std::vector<std::string>{"com.redizad.brivo", "brivo_sms_test"}));
}

// ---- configs/ texts ---------------------------------------------------------------------------------

using ConfigReaderTest = boottest::BootTest;

TEST_F(ConfigReaderTest, LinesKeysAndErrors) {
    rztest::WriteFile(Package() / "texts" / "configs" / "game.txt", "a==b\nc=d=e\n\r\nn=42\n u=7\nn=43\nbig=4294967295");
    auto reader = Redizad::ConfigReader::Read("game");
    EXPECT_EQ(reader->GetString("a"), "b");
    EXPECT_EQ(reader->GetInt32("n"), 43);
    // The blank in front belongs to the key, so it has to be asked for with it.
    EXPECT_EQ(reader->GetString(" u"), "7");
    // The largest unsigned 32-bit value, which a signed conversion could not hold.
    EXPECT_EQ(reader->GetUInt32("big"), 4294967295u);
    EXPECT_TRUE(capture->Contains("读取配置文件 game line=1 出错"));
    EXPECT_EQ(reader->GetString("c"), "");
    EXPECT_TRUE(capture->Contains("读取配置文件 game key=c 出错"));
    // A missing key gives 0, but a key whose value is not a number throws, as the next line shows.
    // Callers must be ready for both.
    EXPECT_EQ(reader->GetInt32("missing"), 0);
    EXPECT_THROW(reader->GetInt32("a"), std::invalid_argument);

    // Drops the errors logged above, so the check below shows that an absent text is read as empty
    // without a message.
    capture->Clear();
    auto empty = Redizad::ConfigReader::Read("absent");
    EXPECT_TRUE(empty->Values().empty());
    EXPECT_TRUE(capture->Lines().empty());
}

TEST_F(ConfigReaderTest, SaveWritesThePairsIntoThePersistentDataFolderAndReadTakesThemOverTheBuilds) {
    // The build's text, and a copy an earlier build saved beside it in the package: both still read.
    rztest::WriteFile(Package() / "texts" / "configs" / "saved.txt", "k=package\nonly=build\n");
    // The constructor already loads the text, as the next line reads a value from it.
    Redizad::ConfigReader reader("saved");
    EXPECT_EQ(reader.GetString("k"), "package");
    ASSERT_TRUE(reader.SetValue("k", "v"));
    ASSERT_TRUE(reader.SetValue("k", "w"));
    ASSERT_TRUE(reader.SetValue("n", "1"));
    ASSERT_TRUE(reader.Save());
    const auto saved = engine->PersistentDataPath() / "configs" / "saved.txt";
    EXPECT_EQ(reader.SavedPath(), saved);
    // All pairs are written, including the one that came only from the build, sorted by key and
    // with the last value set for k.
    EXPECT_EQ(rztest::ReadFile(saved), "k=w\nn=1\nonly=build\n");
    EXPECT_EQ(rztest::ReadFile(Package() / "texts" / "configs" / "saved.txt"), "k=package\nonly=build\n")
        << "the package is not written";
    // Stands for an updated build that changes k, drops one key and adds another. The reader
    // merges both texts, with saved pairs taking precedence for the same key.
    rztest::WriteFile(Package() / "texts" / "configs" / "saved.txt", "k=package\nnew=key\n");
    auto again = Redizad::ConfigReader::Read("saved");
    EXPECT_EQ(again->GetString("k"), "w") << "the saved pairs replace the build's";
    EXPECT_EQ(again->GetString("new"), "key") << "what only the build has is still read";
    // The name would lead out of the configs folder, so Save must refuse it. The next line checks
    // the exact spot where the file would have landed.
    EXPECT_FALSE(Redizad::ConfigReader("../escape").Save());
    EXPECT_FALSE(std::filesystem::exists(engine->PersistentDataPath() / "escape.txt"));
}

// There are separate limits for one key or value, for the whole text and for the number of
// entries. A refused SetValue returns an error with a message.
TEST_F(ConfigReaderTest, ValuesAndTheWholeTextAreBounded) {
    using Redizad::ConfigReader;
    Redizad::ConfigReader reader("bounded");
    // Exactly at the limit, so one more character is enough to be refused.
    const std::string mib(ConfigReader::kMaxValueBytes, 'v');
    const struct {
        const char* what;
        std::string key, value;
        bool accepted;
        const char* error;
    } cases[] = {
        {"a value of 1 MiB", "a", mib, true, ""},
        {"a value past 1 MiB", "b", mib + "v", false,
         "a key or value of 1048577 bytes is longer than the limit of 1048576"},
        {"a key past 1 MiB", mib + "k", "x", false, "longer than the limit"},
        {"a huge value", "c", std::string(100u << 20, 'h'), false, "longer than the limit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto set = reader.SetValue(c.key, c.value);
        EXPECT_EQ(static_cast<bool>(set), c.accepted);
        if (!set) {
            EXPECT_NE(set.error().message.find(c.error), std::string::npos) << set.error().message;
        }
    }
    // Eight values of 1 MiB do not fit in the 8 MiB text (each line also has its key, "=" and a line feed).
    int added = 0;
    // Entry a already takes 1 MiB, so b to g bring the total to seven values plus 7 × 3 = 21 bytes
    // for keys, = and line feeds. An eighth value would reach 8 MiB plus 24 bytes, so h is refused
    // and the count stays at 6.
    for (char k = 'b'; k <= 'z' && reader.SetValue(std::string(1, k), mib); ++k) ++added;
    EXPECT_EQ(added, 6);
    EXPECT_LE(reader.TextBytes(), ConfigReader::kMaxTextBytes);
    // Tried again with a key not used so far, this time keeping the result in order to check its
    // message.
    auto full = reader.SetValue("z", mib);
    ASSERT_FALSE(full);
    EXPECT_NE(full.error().message.find("more than the limit of 8388608"), std::string::npos);
    EXPECT_TRUE(reader.SetValue("a", "small")) << "replacing a value frees its bytes";
    ASSERT_TRUE(reader.Save());
    // The size on disk must respect the same limit, or the saved copy would be refused on the next
    // read.
    EXPECT_LE(std::filesystem::file_size(reader.SavedPath()), ConfigReader::kMaxTextBytes);

    Redizad::ConfigReader many("many");
    for (std::size_t i = 0; i < ConfigReader::kMaxEntries; ++i) ASSERT_TRUE(many.SetValue(std::to_string(i), "1"));
    // The pair is tiny, so it is the number of entries that refuses it.
    EXPECT_FALSE(many.SetValue("one more", "1"));
    EXPECT_TRUE(many.SetValue("0", "2")) << "an existing key may change";

    // A saved copy past the limit (written by something else) is not read.
    rztest::WriteFile(engine->PersistentDataPath() / "configs" / "planted.txt",
                      std::string(ConfigReader::kMaxTextBytes + 1, 'x'));
    // Text made up of x alone has no pairs even if it is parsed, so it is the log line below that
    // proves the file was refused.
    EXPECT_TRUE(ConfigReader::Read("planted")->Values().empty());
    EXPECT_TRUE(capture->Contains("ConfigReader: the saved planted is not read: "));
}

// ---- localrs and build settings ---------------------------------------------------------------------

TEST_F(ConfigReaderTest, LocalResServerRecordAndBuildSettingDefault) {
    // Written before the reset so that the settings are read again from this file. With no localrs
    // record yet, the address comes from the build settings.
    rztest::WriteFile(Package() / "build-settings.json", R"({"localResServerUrl": "http://10.0.0.2:8090"})");
    Redizad::BuildSettings::ResetForTests();
    auto defaults = LocalResServerConfig::Load();
    EXPECT_EQ(defaults.URL, "http://10.0.0.2:8090");
    rztest::WriteFile(Package() / "records" / "localrs.json",
                      R"({"URL": "http://h", "lastSelHotfixVer": 7, "Name": 1, "User": 2})");
    auto config = LocalResServerConfig::Load();
    // Joins the record's URL, a version part that is not in the record, and lastSelHotfixVer, here
    // 7.
    EXPECT_EQ(config.LocalResFullURL(), "http://h/1.0.0/7");
    // The record stores these choices as numbers, so reordering the enumerators would change the
    // meaning of existing records.
    EXPECT_EQ(config.Name, LocalResServerName::Pemrix);
    EXPECT_EQ(config.User, LocalResServerUser::Developer2);
    EXPECT_TRUE(capture->Contains("=========================加载本地资源服配置========================="));
    EXPECT_EQ(config.ToString(), "<color=yellow>identifier=com.redizad.brivo Build=100</color>");
}

}  // namespace
