// The reflection entry on the sample native module (samples/native): loaded only when its bytes are
// what the update pipeline installed, its entry run with the host object, and the reflective calls on
// fresh instances. The development entry's start and its two setters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/crypto/Sha1.h"
#include "platform/engine/PreferenceStore.h"
#include "platform/engine/SceneObject.h"
#include "platform/native/NativeModule.h"
#include "shell/boot/LocalConfig.h"
#include "shell/boot/ProtectedValues.h"
#include "shell/hotfix_host/DevelopEnterpoint.h"
#include "shell/hotfix_host/RefAssemblyEnterpoint.h"
#include "shell/update/InstalledFiles.h"
#include "tests/support/EngineFixture.h"

namespace {

using Redizad::RefAssemblyEnterpoint;

std::string Digest(const std::string& bytes) {
    return platform::ToHex(platform::Sha1(std::string_view(bytes)), platform::HexCase::Upper);
}

class RefAssemblyTest : public rztest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RefAssemblyEnterpoint::ResetForTests();
        RefAssemblyEnterpoint::screenLog = [this](const std::string& text) { screen.push_back(text); };
        // The sample writes a line here whenever the library is loaded (its static initialiser).
        marker = dir / "loaded.txt";
        ::setenv("REDIZAD_NATIVE_SAMPLE_MARKER", marker.c_str(), 1);
        library = rztest::ReadFile(RZ_NATIVE_SAMPLE);
        ASSERT_FALSE(library.empty());
    }
    void TearDown() override {
        ::unsetenv("REDIZAD_NATIVE_SAMPLE_MARKER");
        RefAssemblyEnterpoint::screenLog = nullptr;
        RefAssemblyEnterpoint::ResetForTests();
        EngineTest::TearDown();
    }
    std::filesystem::path Persistent() const { return engine->PersistentDataPath(); }
    std::string Url() const { return "file://" + Persistent().generic_string() + "/hotfix.dll"; }
    // Writes "hotfix.dll" and records `digest` for it, as the pipeline does; no digest: not recorded.
    void Install(const std::string& bytes, const std::optional<std::string>& digest) {
        rztest::WriteFile(Persistent() / "hotfix.dll", bytes);
        if (digest) {
            ASSERT_TRUE(Redizad::InstalledFiles::Record(Persistent(), "hotfix.dll", *digest));
        }
    }
    // Adds the entry to MainHostObject and steps until it has run the module or reported why not.
    void Start() {
        auto* host = engine->CreateObject("MainHostObject");
        host->AddComponent<RefAssemblyEnterpoint>();
        EXPECT_TRUE(StepUntil([this] {
            return RefAssemblyEnterpoint::entryCalled || capture->Contains("DLL 出错:") ||
                   capture->Contains("RefAssemblyEnterpoint:");
        }));
    }
    bool LibraryWasLoaded() const { return std::filesystem::exists(marker); }
    std::string Joined() const {
        std::string all;
        for (const std::string& line : capture->Texts()) all += line + "\n";
        return all;
    }
    bool LoggedAsError(const std::string& text) const {
        for (const platform::LogLine& line : capture->Lines()) {
            if (line.text == text) return line.level == platform::LogLevel::Error;
        }
        return false;
    }

    std::filesystem::path marker;
    std::string library;
    std::vector<std::string> screen;
};

TEST_F(RefAssemblyTest, RunsTheEntryWithTheHostObjectAndCallsFreshInstances) {
    // Before the module is loaded a call is lost, and that is no error.
    EXPECT_TRUE(RefAssemblyEnterpoint::CallRefMethod_P1("Hotfix.RefCallProbe", "P1", "early"));
    Install(library, Digest(library));
    Start();
    ASSERT_TRUE(RefAssemblyEnterpoint::entryCalled) << Joined();
    ASSERT_TRUE(RefAssemblyEnterpoint::assembly);
    EXPECT_TRUE(LibraryWasLoaded());
    EXPECT_TRUE(capture->Contains("[Hotfix] AppEnterPoint.Run (native) on MainHostObject")) << Joined();
    EXPECT_FALSE(capture->Contains("early"));

    EXPECT_TRUE(RefAssemblyEnterpoint::CallRefMethod_P1("Hotfix.RefCallProbe", "P1", "one"));
    EXPECT_TRUE(RefAssemblyEnterpoint::CallRefMethod_P2("Hotfix.RefCallProbe", "P2", "one", "two"));
    EXPECT_TRUE(RefAssemblyEnterpoint::CallRefMethod_P3("Hotfix.RefCallProbe", "P3", "one", "two", "three"));
    EXPECT_TRUE(RefAssemblyEnterpoint::CallRefMethod_P3("Hotfix.RefCallProbe", "P3", "3", "2", "1"));
    // Every call saw a new instance: none counts a second call.
    for (const char* line : {"RefCallProbe.P1 one (call 1 on this instance)", "RefCallProbe.P2 one|two (call 1 on this instance)",
                             "RefCallProbe.P3 one|two|three (call 1 on this instance)",
                             "RefCallProbe.P3 3|2|1 (call 1 on this instance)"}) {
        EXPECT_TRUE(capture->Contains(line)) << line << "\n" << Joined();
    }
    EXPECT_FALSE(capture->Contains("(call 2 on this instance)"));
    EXPECT_TRUE(screen.empty());
}

TEST_F(RefAssemblyTest, UnknownTypesAndMethodsAreErrorsForTheCaller) {
    Install(library, Digest(library));
    Start();
    ASSERT_TRUE(RefAssemblyEnterpoint::entryCalled) << Joined();
    struct Case {
        platform::Status<> result;
        const char* error;
    };
    const Case cases[] = {
        {RefAssemblyEnterpoint::CallRefMethod_P1("Hotfix.Nothing", "P1", "a"), "no type Hotfix.Nothing"},
        {RefAssemblyEnterpoint::CallRefMethod_P2("Hotfix.RefCallProbe", "Nope", "a", "b"), "no method Hotfix.RefCallProbe.Nope"},
        {RefAssemblyEnterpoint::CallRefMethod_P1("Hotfix.RefCallProbe", "P3", "a"), "takes 3 texts, not 1 texts"},
        {RefAssemblyEnterpoint::CallRefMethod_P3("Hotfix.AppEnterPoint", "Run", "a", "b", "c"), "takes a scene object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        ASSERT_FALSE(c.result);
        EXPECT_NE(c.result.error().message.find(c.error), std::string::npos) << c.result.error().message;
    }
}

// Native code runs as soon as it is loaded, so a file that is not what the pipeline installed is never
// handed to the loader: the sample's load-time marker stays unwritten.
TEST_F(RefAssemblyTest, AModuleThatIsNotAsInstalledIsNeverLoaded) {
    std::string changed = library;
    changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 0x5A);
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::string> digest;
        const char* reason;
    };
    const Case cases[] = {
        {"changed after install", changed, Digest(library), "hotfix.dll has changed since the update pipeline installed it"},
        {"never installed", library, std::nullopt, "hotfix.dll was not installed by the update pipeline"},
        {"recorded for other bytes", library, Digest("other"), "hotfix.dll has changed since"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartEngine();
        RefAssemblyEnterpoint::ResetForTests();
        capture->Clear();
        screen.clear();
        std::filesystem::remove(Persistent() / Redizad::InstalledFiles::kFileName);
        const std::uint64_t loadsBefore = platform::NativeModule::LoadAttempts();
        Install(c.bytes, c.digest);
        Start();
        EXPECT_FALSE(RefAssemblyEnterpoint::entryCalled);
        EXPECT_FALSE(RefAssemblyEnterpoint::assembly);
        EXPECT_EQ(platform::NativeModule::LoadAttempts(), loadsBefore);
        EXPECT_FALSE(LibraryWasLoaded());
        const std::string expected = "DLL 出错:" + std::string(c.reason);
        EXPECT_TRUE(capture->Contains(expected)) << Joined();
        ASSERT_EQ(screen.size(), 1u);
        EXPECT_EQ(screen[0].rfind(expected, 0), 0u) << screen[0];
        EXPECT_NE(screen[0].find(" URL=" + Url()), std::string::npos) << screen[0];
        EXPECT_TRUE(LoggedAsError(screen[0])) << Joined();
        // Calls after a refused load are lost, like calls before a load.
        EXPECT_TRUE(RefAssemblyEnterpoint::CallRefMethod_P1("Hotfix.RefCallProbe", "P1", "a"));
    }
}

TEST_F(RefAssemblyTest, AMissingOrUnloadableFileIsReportedWithItsAddress) {
    Start();  // nothing installed
    ASSERT_EQ(screen.size(), 1u) << Joined();
    EXPECT_EQ(screen[0].rfind("DLL 出错:", 0), 0u) << screen[0];
    EXPECT_NE(screen[0].find(" URL=" + Url()), std::string::npos) << screen[0];
    EXPECT_TRUE(LoggedAsError(screen[0])) << Joined();
    EXPECT_FALSE(RefAssemblyEnterpoint::assembly);

    // Installed as recorded, but not a library: the loader's reason, and nothing kept.
    StartEngine();
    capture->Clear();
    screen.clear();
    Install("not a library", Digest("not a library"));
    Start();
    ASSERT_EQ(screen.size(), 1u) << Joined();
    EXPECT_NE(screen[0].find("not a loadable library"), std::string::npos) << screen[0];
    EXPECT_FALSE(RefAssemblyEnterpoint::assembly);
    EXPECT_FALSE(RefAssemblyEnterpoint::entryCalled);
}

class DevelopEnterpointTest : public rztest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        LocalConfig::ResetForTests();
    }
    void TearDown() override {
        LocalConfig::ResetForTests();
        EngineTest::TearDown();
    }
};

TEST_F(DevelopEnterpointTest, StartOnlyLogsAndTheLoginGoesToItsStores) {
    auto* object = engine->CreateObject("Develop");
    object->AddComponent<Redizad::DevelopEnterpoint>();
    Frames(2);
    EXPECT_TRUE(capture->Contains(Redizad::DevelopEnterpoint::kInterpreterBuildMessage));

    Redizad::DevelopEnterpoint::UserEmail("dev@example.com");
    Redizad::DevelopEnterpoint::UserPSW("s3cret-Pass");
    auto& prefs = engine->Preferences();
    EXPECT_EQ(prefs.GetString("_pemrixg_useremail_"), "dev@example.com");
    EXPECT_FALSE(prefs.HasKey("_pemrixg_userpsw_"));
    EXPECT_EQ(Redizad::ProtectedValues::Read("_pemrixg_userpsw_").value_or(""), "s3cret-Pass");
    // The password is nowhere on disk in clear.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Home())) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(rztest::ReadFile(entry.path()).find("s3cret-Pass"), std::string::npos) << entry.path();
    }
}

}  // namespace
