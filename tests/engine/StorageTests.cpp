/*
 * Tests what the engine reads from and writes to disk, and the requests it answers later:
 * preferences, resource bundles, package records and texts, device profiles, atlases and local
 * file reads. Most tests put files in the fixture's home or package directory, then use the engine
 * or restart it with StartEngine to see what a new one makes of them. Bad input is expected to
 * come back as an error result or a log message, with the engine still usable. References taken
 * from an engine, such as its preferences, must be fetched again after a restart.
 */
#include <gtest/gtest.h>

#include "platform/engine/PreferenceStore.h"
#include "platform/engine/ResourceBundle.h"
#include "tests/support/EngineFixture.h"

namespace {

using namespace platform;

using Storage = rztest::EngineTest;

TEST_F(Storage, PreferencesSurviveAReopenedStore) {
    auto& prefs = engine->Preferences();
    prefs.SetInt("_PrefVersion_", 105);
    prefs.SetFloat("ratio", 1.5f);
    // The quote and the SQL after it must be stored as plain data: the same text has to come back
    // whole, with the other keys still in place.
    prefs.SetString("_CSIdentifierKey_", "brivo'; DROP TABLE prefs; --");
    prefs.SetString("gone", "x");
    prefs.DeleteKey("gone");
    // No Save(): a killed process must keep what was set.
    StartEngine();
    // StartEngine replaced the engine, so the earlier prefs reference belongs to the old store and
    // must not be used from here on.
    auto& again = engine->Preferences();
    EXPECT_EQ(again.GetInt("_PrefVersion_"), 105);
    EXPECT_FLOAT_EQ(again.GetFloat("ratio"), 1.5f);
    EXPECT_EQ(again.GetString("_CSIdentifierKey_"), "brivo'; DROP TABLE prefs; --");
    EXPECT_FALSE(again.HasKey("gone"));
    EXPECT_EQ(again.GetInt("missing", 7), 7);
    // The key holds the integer 105. Reading it as a string gives the caller's default, not "105".
    EXPECT_EQ(again.GetString("_PrefVersion_", "dflt"), "dflt") << "a value of another kind reads as the default";
}

TEST_F(Storage, ADeletedValueLeavesNoTraceInTheFiles) {
    const std::string secret = "plain-password-from-an-old-install";
    engine->Preferences().SetString("_Password_", secret);
    // A second value that stays shows that wiping the deleted one does not cost its neighbours.
    engine->Preferences().SetString("_StudentID_", "kept");
    engine->Preferences().DeleteKey("_Password_");
    // Searches the raw bytes of each file in the home directory while the engine is still running,
    // so SQLite's side files are covered too. Deleting a row by itself can leave the old text in
    // free space of the database or in its write-ahead log, and HasKey would not reveal that.
    for (const auto& file : std::filesystem::directory_iterator(Home())) {
        if (!file.is_regular_file()) continue;
        SCOPED_TRACE(file.path().string());
        EXPECT_EQ(rztest::ReadFile(file.path()).find(secret), std::string::npos);
    }
    StartEngine();
    EXPECT_EQ(engine->Preferences().GetString("_StudentID_"), "kept");
    EXPECT_FALSE(engine->Preferences().HasKey("_Password_"));
}

// A symbolic link planted at the store's file (or at SQLite's log beside it) is refused, never written
// through: the store keeps its values in memory for this process, says why, and leaves the link's
// target as it was. A file that is not a database is left alone the same way.
TEST_F(Storage, APlantedLinkOrAForeignFileIsNeverWrittenThroughAndTheStoreKeepsWorkingInMemory) {
    const auto outside = dir.Path() / "outside";
    struct Case {
        const char* what;
        std::filesystem::path planted;  // made a link to `outside`, or a file of `foreign` bytes
        // Null selects the link cases; otherwise these bytes become the planted file and must
        // still be there at the end.
        const char* foreign;
        // Part of the log message that must tell why this case was refused.
        const char* reason;
    };
    const Case cases[] = {
        {"link at the store", Home() / "prefs.sqlite", nullptr, "prefs.sqlite: it is a symbolic link"},
        {"link at its log", Home() / "prefs.sqlite-wal", nullptr, "prefs.sqlite-wal beside it is a symbolic link"},
        {"not a database", Home() / "prefs.sqlite", "not a database, 32 bytes or more..", "file is not a database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The running engine goes first, so that its store has let go of its files before the
        // directory is removed and laid out afresh for the case.
        engine.reset();
        std::filesystem::remove_all(Home());
        std::filesystem::remove(outside);
        std::filesystem::create_directories(Home());
        // The link's target exists and has known content, so a write through the link would show
        // up in the comparison at the end of the case.
        rztest::WriteFile(outside, "someone else's file");
        if (c.foreign) {
            rztest::WriteFile(c.planted, c.foreign);
        } else {
            std::filesystem::create_symlink(outside, c.planted);
        }
        // Without this, messages left by the case before could satisfy the checks below, since all
        // three cases share two of the expected texts.
        capture->Clear();
        StartEngine();
        EXPECT_TRUE(capture->Contains("PreferenceStore: Database: cannot open")) << "reported";
        EXPECT_TRUE(capture->Contains(c.reason));
        EXPECT_TRUE(capture->Contains("preferences kept in memory only"));
        auto& prefs = engine->Preferences();
        // Set, delete, save and read must all still work on the values in memory, and Save must
        // not take the chance to write to the planted path.
        prefs.SetInt("_PrefVersion_", 105);
        prefs.SetString("_StudentID_", "s");
        prefs.DeleteKey("_StudentID_");
        prefs.Save();
        EXPECT_EQ(prefs.GetInt("_PrefVersion_"), 105);
        EXPECT_FALSE(prefs.HasKey("_StudentID_"));
        EXPECT_EQ(rztest::ReadFile(outside), "someone else's file");
        if (c.foreign) {
            EXPECT_EQ(rztest::ReadFile(c.planted), c.foreign);
        } else {
            EXPECT_TRUE(std::filesystem::is_symlink(c.planted));
        }
    }
}

// Copies the characters only, without a terminating NUL, so an asset holds exactly the text given.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The bundle is written with its header 345 bytes into the file, and only a load with that same
// offset opens it. The test then follows one asset from the asynchronous load through an instance
// in the scene to the release of the bundle.
TEST_F(Storage, BundlesOpenAtTheirOffsetOnlyAndKeepInstancesAfterRelease) {
    const auto bytes = WriteBundle({{"VersionUpdater", AssetKind::Template, Bytes(R"({"name":"VersionUpdater"})")},
                                    {"tips", AssetKind::Text, Bytes("hello")}},
                                   345);
    const auto file = Home() / "persistent" / "versionupdater.ab";
    rztest::WriteFile(file, std::string(bytes.begin(), bytes.end()));

    // Three ways to fail, each a returned error: offset 0 finds no header there, 1 << 20 (1048576)
    // lies past the end of this small file, and the last path does not exist.
    auto unaligned = ResourceBundle::LoadFromFile(file, 0);
    ASSERT_FALSE(unaligned);
    EXPECT_NE(unaligned.error().message.find("no bundle header"), std::string::npos);
    EXPECT_FALSE(ResourceBundle::LoadFromFile(file, 1u << 20));
    EXPECT_FALSE(ResourceBundle::LoadFromFile(Home() / "nope.ab", 0));

    auto op = ResourceBundle::LoadFromFileAsync(file, 345);
    auto* host = engine->CreateObject("Host");
    // The load finishes while frames are stepped, so the test has to keep the loop running until
    // IsDone; bundle is null if the load failed, and error then says why.
    ASSERT_TRUE(StepUntil([&] { return op->IsDone(); }));
    ASSERT_NE(op->bundle, nullptr) << op->error;
    auto asset = op->bundle->LoadAsset("VersionUpdater");
    ASSERT_TRUE(asset);
    EXPECT_FALSE(op->bundle->LoadAsset("versionupdater")) << "asset names are exact";
    SceneObject* instance = engine->Instantiate((*asset)->tree, host);
    // Release ends further loads from the bundle, even of "tips", which it does contain. The
    // object already built from its template stays in the scene.
    op->bundle->Release();
    EXPECT_TRUE(op->bundle->IsReleased());
    EXPECT_FALSE(op->bundle->LoadAsset("tips"));
    // Deletion waits for a frame's sweep, so without this step an instance wrongly destroyed by
    // Release could still be found.
    Frames(1);
    EXPECT_EQ(host->FindChild("VersionUpdater"), instance);

    // Truncated table.
    auto cut = bytes;
    // Only the last three bytes go. The header still sits at offset 345, so the load gets past it
    // and must notice that the data ends early.
    cut.resize(cut.size() - 3);
    rztest::WriteFile(file, std::string(cut.begin(), cut.end()));
    auto truncated = ResourceBundle::LoadFromFile(file, 345);
    ASSERT_FALSE(truncated);
    EXPECT_NE(truncated.error().message.find("truncated"), std::string::npos);
}

TEST_F(Storage, RecordsTextsAndAppIdentityComeFromThePackage) {
    // The package is filled before StartEngine so that the new engine finds it in place. Callers
    // leave out directory and extension: "cfg" stands for records/cfg.json and "configs/units" for
    // texts/configs/units.txt.
    rztest::WriteFile(Package() / "records" / "cfg.json", R"({"gameSrevers": []})");
    rztest::WriteFile(Package() / "records" / "localrs.json", "{broken");
    rztest::WriteFile(Package() / "texts" / "configs" / "units.txt", "K\nM\n");
    rztest::WriteFile(Package() / "app.json", R"({"packageId": "com.x.y", "versionName": "2.1.0", "buildCode": 210})");
    StartEngine();
    auto cfg = engine->LoadRecord("cfg");
    ASSERT_TRUE(cfg.has_value());
    EXPECT_TRUE((*cfg)["gameSrevers"].is_array());
    // A record that does not parse and one that does not exist both come back as errors that name
    // the record or its file, so a log line is enough to find it.
    auto broken = engine->LoadRecord("localrs");
    ASSERT_FALSE(broken.has_value());
    EXPECT_NE(broken.error().message.find("localrs"), std::string::npos);
    auto missing = engine->LoadRecord("missing");
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().message.find("missing.json"), std::string::npos);
    EXPECT_EQ(engine->LoadText("configs/units"), "K\nM\n");
    EXPECT_EQ(engine->App().buildCode, 210);
    EXPECT_EQ(engine->App().versionName, "2.1.0");
    EXPECT_EQ(engine->StreamingAssetsPath(), Package() / "StreamingAssets");
}

TEST_F(Storage, DeviceProfileFromJson) {
    // Keys left out keep their defaults, inside nested objects too: the region gives only its
    // name, so englishName still reads "United States" beside "BR". The safe area fits, as 80 +
    // 2240 = 2320 is within the height of 2400.
    auto p = DeviceProfile::FromJsonText(
        R"({"model": "Pixel 7", "screen": {"width": 1080, "height": 2400}, "safeArea": [0, 80, 1080, 2240],
            "networkReachable": false, "region": {"name": "BR"}})");
    ASSERT_TRUE(p.has_value()) << p.error().message;
    EXPECT_EQ(p->model, "Pixel 7");
    EXPECT_EQ(p->screenHeight, 2400);
    EXPECT_EQ(p->safeArea.y, 80);
    EXPECT_EQ(p->network, NetworkReachability::NotReachable);
    EXPECT_EQ(p->region.name, "BR");
    EXPECT_EQ(p->region.englishName, "United States");
    EXPECT_FALSE(DeviceProfile::FromJsonText("[1]").has_value());
    EXPECT_FALSE(DeviceProfile::FromJsonText(R"({"screen": {"width": "wide"}})").has_value());
    // The parsed profile takes effect by starting an engine with it; reachability and screen are
    // then read from that engine.
    StartEngine(*p);
    EXPECT_EQ(engine->Reachability(), NetworkReachability::NotReachable);
    EXPECT_EQ(engine->Screen().safeArea.height, 2240);
}

// Every number of a profile is checked before it is converted or used: a width of 1e300 was once
// converted to int (undefined), and a screen of 20000 x 20000 took gigabytes for one screenshot.
TEST_F(Storage, DeviceProfileNumbersOutOfRangeAreRefusedWithTheKey) {
    // A profile text and a part of the error it must give; some cases spell out the whole message,
    // others only the telling piece.
    struct Case { const char* text; const char* error; };
    // Each side is checked before the area. 20000 x 20000 stops at its width, while 8192 x 4097
    // passes both sides and fails on 33562624 pixels against 16777216. A safe area given without a
    // screen is measured against the default 1080 x 1920, so x 1000 plus width 81 ends at 1081,
    // one pixel too far.
    const Case cases[] = {
        {R"({"screen": {"width": 1e300}})", "device profile: screen width 1e+300 is not a whole number from 1 to 8192"},
        {R"({"screen": {"height": -1}})", "device profile: screen height -1 is not a whole number from 1 to 8192"},
        {R"({"screen": {"width": 0}})", "device profile: screen width 0 is not a whole number from 1 to 8192"},
        {R"({"screen": {"width": 1080.5}})", "device profile: screen width 1080.5 is not a whole number from 1 to 8192"},
        {R"({"screen": {"width": 8193}})", "device profile: screen width 8193 is not a whole number from 1 to 8192"},
        {R"({"screen": {"width": "wide"}})", "device profile: screen width \"wide\" is not a whole number from 1 to 8192"},
        {R"({"screen": {"width": 20000, "height": 20000}})", "screen width 20000 is not a whole number"},
        {R"({"screen": {"width": 8192, "height": 4097}})",
         "device profile: a screen of 8192 x 4097 pixels exceeds the limit of 16777216 pixels"},
        {R"({"screen": 7})", "device profile: \"screen\" must be an object"},
        {R"({"dpi": 1e300})", "device profile: dpi 1e+300 is not a number from 1 to 10000"},
        {R"({"dpi": 0})", "device profile: dpi 0 is not a number from 1 to 10000"},
        {R"({"dpi": 2e-300})", "device profile: dpi 2e-300 is not a number from 1 to 10000"},
        {R"({"safeArea": [0, 0, 1e300, 10]})", "device profile: the safe area [0,0,1e+300,10] does not lie inside the screen of 1080 x 1920"},
        {R"({"safeArea": [-1, 0, 10, 10]})", "does not lie inside the screen"},
        {R"({"safeArea": [1000, 0, 81, 10]})", "does not lie inside the screen"},
        {R"({"safeArea": [0, 0, "10", 10]})", "does not lie inside the screen"},
        {R"({"safeArea": [0, 0, 10]})", "device profile: \"safeArea\" must be [x, y, width, height]"},
        {R"({"model": 7})", "device profile: \"model\" must be a text"},
        {R"({"region": {"name": []}})", "device profile: \"name\" must be a text"},
        {R"({"networkReachable": 1})", "device profile: \"networkReachable\" must be true or false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto p = DeviceProfile::FromJsonText(c.text);
        // Must stop here on a profile that was accepted, because the next line reads the error and
        // a value has none.
        ASSERT_FALSE(p.has_value());
        EXPECT_NE(p.error().message.find(c.error), std::string::npos) << p.error().message;
    }
    // The largest screens there are room for, and a safe area along the edges.
    for (const char* text : {R"({"screen": {"width": 8192, "height": 2048}})", R"({"screen": {"width": 4096, "height": 4096}})",
                             R"({"screen": {"width": 1, "height": 1}, "safeArea": [0, 0, 1, 1], "dpi": 10000})",
                             R"({"screen": {"width": 1080, "height": 2400}, "safeArea": [0, 80, 1080, 2320]})"}) {
        // The limits themselves are allowed: 8192 x 2048 and 4096 x 4096 are both exactly 16777216
        // pixels, and a safe area from 80 with height 2320 ends right at 2400.
        SCOPED_TRACE(text);
        EXPECT_TRUE(DeviceProfile::FromJsonText(text).has_value());
    }
}

}  // namespace

// The switch is static and so outlives this test; it is turned on again before the checks, or
// later tests that look for log lines would find none.
TEST(LogSwitch, DisabledLogReachesNoSink) {
    platform::LogCapture capture;
    platform::Log::SetEnabled(false);
    platform::Log::Info("hidden line");
    platform::Log::SetEnabled(true);
    platform::Log::Info("shown line");
    EXPECT_FALSE(capture.Contains("hidden line"));
    EXPECT_TRUE(capture.Contains("shown line"));
}

TEST_F(Storage, AtlasRequestsReachHandlersAndDeliveriesAreAnnounced) {
    std::vector<std::string> asked, announced;
    // The handler answers only for "ui" and does so inside the call, so by the time RequestAtlas
    // returns the requester has its atlas and the registered handler has been told. For "other" it
    // returns without delivering, and that requester's callback does not run.
    auto request = engine->AddAtlasRequestHandler([](const std::string& tag, const Engine::AtlasDelivery& deliver) {
        if (tag != "ui") return;
        auto atlas = std::make_shared<SpriteAtlas>();
        atlas->name = "ui";
        deliver(atlas);
    });
    const auto announcing = engine->AddAtlasRegisteredHandler([&](const SpriteAtlas& atlas) { announced.push_back(atlas.name); });
    engine->RequestAtlas("ui", [&](std::shared_ptr<const SpriteAtlas> atlas) { asked.push_back(atlas->name); });
    engine->RequestAtlas("other", [&](std::shared_ptr<const SpriteAtlas>) { asked.push_back("unexpected"); });
    EXPECT_EQ(asked, std::vector<std::string>{"ui"});
    EXPECT_EQ(announced, std::vector<std::string>{"ui"});
    // Resetting the handle removes the handler. The same tag then goes unanswered, and asked stays
    // at one entry.
    request.Reset();
    engine->RequestAtlas("ui", [&](std::shared_ptr<const SpriteAtlas>) { asked.push_back("after removal"); });
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(Storage, AnAtlasDeliveredAfterTheEngineIsGoneIsDropped) {
    // A handler that answers later (a bundle opened on the pool, say) keeps the delivery past the engine.
    Engine::AtlasDelivery kept;
    // Copies the delivery out instead of calling it, so the test can answer at a moment of its
    // choosing.
    auto request = engine->AddAtlasRequestHandler(
        [&](const std::string&, const Engine::AtlasDelivery& deliver) { kept = deliver; });
    int announced = 0, delivered = 0;
    const auto announcing = engine->AddAtlasRegisteredHandler([&](const SpriteAtlas&) { ++announced; });
    engine->RequestAtlas("ui", [&](std::shared_ptr<const SpriteAtlas>) { ++delivered; });
    ASSERT_TRUE(kept);
    auto atlas = std::make_shared<SpriteAtlas>();
    atlas->name = "ui";
    // With the engine alive the late answer works as usual: one announcement and one callback.
    // These counts are the baseline for the second call below.
    kept(atlas);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(delivered, 1);
    request.Reset();
    // The copied delivery now outlives the engine it came from. Calling it must reach neither the
    // registered handler nor the requester, so both counts stay at 1.
    engine.reset();
    kept(atlas);  // under ASan a use of the old engine would be reported here
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(delivered, 1);
}

namespace {

using Http = rztest::EngineTest;

// The engine's HTTP client is pumped by the frame loop: a local file read completes during a frame
// step, on this (the main) thread.
TEST_F(Http, RequestsCompleteDuringFramesOnTheMainThread) {
    rztest::WriteFile(engine->StreamingAssetsPath() / "config.txt", "fixedurl=http://127.0.0.1:1\n");
    auto request = engine->Http().GetLocalFile(platform::ToFileUrl(engine->StreamingAssetsPath() / "config.txt"));
    // Even a local file is not read inside the call; the request is still open until frames are
    // stepped.
    EXPECT_FALSE(request->IsDone());
    // Stepping frames is what moves the request forward. The assertion ends the test if it does
    // not finish, so State and Body are not read from an open request.
    ASSERT_TRUE(StepUntil([&] { return request->IsDone(); }));
    EXPECT_EQ(request->State(), platform::WebRequestResult::Success);
    EXPECT_EQ(request->Body(), "fixedurl=http://127.0.0.1:1\n");
}

}  // namespace
