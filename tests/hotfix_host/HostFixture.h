#pragma once
// A module host on a test engine: writes a module compiled from Lua sources into the persistent data
// folder (with the pipeline's record of its digest), adds HotfixEnterpoint to MainHostObject and steps
// the frame loop until the module's entry has been called. Each log line is kept with the frame and
// game time at which it was written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/crypto/Sha1.h"
#include "platform/engine/Log.h"
#include "platform/interpreter/ModuleCompiler.h"
#include "shell/boot/LocalAppConfig.h"
#include "shell/boot/Utils.h"
#include "shell/hotfix_host/HotfixEnterpoint.h"
#include "shell/sdk/FestivalIdDictionary.h"
#include "shell/update/InstalledFiles.h"
#include "tests/support/EngineFixture.h"

namespace rztest {

// The sample game module of module/, its sources in name order.
inline std::vector<platform::interp::ModuleSource> SampleModule() {
    const std::filesystem::path root = std::filesystem::path(RZ_SOURCE_DIR) / "module";
    std::vector<platform::interp::ModuleSource> sources;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".lua") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        sources.push_back({std::filesystem::relative(entry.path(), root).generic_string(), text.str()});
    }
    std::sort(sources.begin(), sources.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return sources;
}


struct TimedLine {
    std::string text;
    long long frame = 0;
    double time = 0;
};

class HostTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Redizad::HotfixCallQueue::ResetForProcessStart();
        Redizad::HotfixEnterpoint::isTestBuild = [this] { return testBuild; };
        Redizad::LocalAppConfig::FixedUrl = "http://127.0.0.1:9/gs";
        Redizad::FestivalIdDictionary::ResetForTests();
        mainThread = std::this_thread::get_id();
        sink = platform::Log::AddSink([this](const platform::LogLine& line) {
            // Lines from the pool (the digest check) carry no frame.
            if (std::this_thread::get_id() != mainThread) return;
            timed.push_back({line.text, engine ? engine->FrameCount() : 0, engine ? engine->PreciseTime() : 0});
        });
    }
    void TearDown() override {
        sink.Reset();
        if (engine) engine.reset();
        Redizad::HotfixEnterpoint::appdomain.reset();
        Redizad::HotfixEnterpoint::isTestBuild = nullptr;
        Redizad::HotfixEnterpoint::onRegistrationStep = nullptr;
        Redizad::ModuleRuntime::errorsOnScreen = false;
        Redizad::HotfixCallQueue::ResetForProcessStart();
        Redizad::LocalAppConfig::ResetForTests();
        EngineTest::TearDown();
    }

    std::filesystem::path Persistent() const { return engine->PersistentDataPath(); }
    static std::string Digest(const std::string& bytes) {
        return platform::ToHex(platform::Sha1(std::string_view(bytes)), platform::HexCase::Upper);
    }
    void WriteFile(const std::string& name, const std::string& bytes) {
        std::ofstream(Persistent() / name, std::ios::binary) << bytes;
    }
    void Record(const std::vector<std::pair<std::string, std::string>>& digests) {
        for (const auto& [name, digest] : digests) Redizad::InstalledFiles::Record(Persistent(), name, digest);
    }
    // Compiles the sources into "hotfix.dll" and "hotfix.pdb" and records both as installed.
    void Install(const std::vector<platform::interp::ModuleSource>& sources) {
        auto compiled = platform::interp::CompileModule(sources);
        ASSERT_TRUE(compiled) << compiled.error().message;
        dll.assign(compiled->image.begin(), compiled->image.end());
        pdb.assign(compiled->symbols.begin(), compiled->symbols.end());
        WriteFile("hotfix.dll", dll);
        WriteFile("hotfix.pdb", pdb);
        Record({{"hotfix.dll", Digest(dll)}, {"hotfix.pdb", Digest(pdb)}});
    }
    // Adds the host and runs until "OnHotFixLoaded ElapsedMilliseconds" has been logged.
    Redizad::HotfixEnterpoint* StartHost() {
        host = engine->CreateObject("MainHostObject");
        auto* h = host->AddComponent<Redizad::HotfixEnterpoint>();
        EXPECT_TRUE(StepUntil([this] { return capture->Contains("OnHotFixLoaded ElapsedMilliseconds = "); }));
        return h;
    }
    // Index of the first timed line containing `fragment`, or -1.
    int Find(const std::string& fragment) const {
        for (std::size_t i = 0; i < timed.size(); ++i) {
            if (timed[i].text.find(fragment) != std::string::npos) return static_cast<int>(i);
        }
        return -1;
    }

    bool testBuild = false;
    std::string dll, pdb;
    platform::SceneObject* host = nullptr;
    std::vector<TimedLine> timed;
    platform::Subscription sink;
    std::thread::id mainThread;
};

}  // namespace rztest
