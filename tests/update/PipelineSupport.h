#pragma once
// The update pipeline under test: a package with a shipped list and "abs1.zip", a hot-update server on
// loopback (cpp-httplib, with injectable faults), the update component in the scene and a recording
// stand-in for the hand-over. Every process-wide static is reset around each test.
#include <httplib.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/archive/ZipWriter.h"
#include "platform/crypto/Ed25519.h"
#include "platform/crypto/Sha1.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/PreferenceStore.h"
#include "platform/files/WriteFault.h"
#include "shell/boot/AppConfig.h"
#include "shell/boot/BuildSettings.h"
#include "shell/boot/LocalAppConfig.h"
#include "shell/boot/Starter.h"
#include "shell/boot/Utils.h"
#include "shell/net/ClientIPs.h"
#include "shell/net/WebClient.h"
#include "shell/net/WebRequestAnalyzer.h"
#include "shell/sdk/FestivalIdDictionary.h"
#include "shell/sdk/SDKInstance.h"
#include "shell/sdk/SDKKeyValues.h"
#include "shell/update/HttpRequest.h"
#include "shell/update/InstalledFiles.h"
#include "shell/update/ListSignature.h"
#include "shell/update/VersionUpdater.h"
#include "tests/support/EngineFixture.h"

namespace pipelinetest {

// List lines and expected digests both come from here, so a mismatch in a test points to the bytes
// and not to two spellings of the hex.
inline std::string Digest(const std::string& bytes) { return platform::ToHex(platform::Sha1(std::string_view(bytes))); }

// The publisher's key of the test releases (a fixed test value) and the build settings that trust it.
inline platform::Ed25519PrivateKey TestSigningKey() { return *platform::FromHex<32>(std::string(64, '7')); }
inline std::string TestPublicKeyHex() {
    return platform::ToHex(*platform::TryEd25519PublicKeyOf(TestSigningKey()), platform::HexCase::Lower);
}
// The package id of the test packages.
inline constexpr const char* kTestPackageId = "com.redizad.test";
// The release statement of `list` signed by `key` (for the test package, sequence 1, no expiry unless given).
inline std::string SignedBy(const platform::Ed25519PrivateKey& key, const std::string& list,
                            Redizad::ReleaseClaim claim = {kTestPackageId, 1, std::nullopt}) {
    return *Redizad::TrySignReleaseStatement(key, claim, list);
}

// Stands in for the selector the hand-over adds to MainHostObject.
class HandOverProbe : public platform::Component {
public:
    void OnWake() override { ++added; }
    // Only grows while a start runs; Restart and ResetStatics set it back to 0. Without that,
    // RunUntilHandOver would return at once on the hand-over of the start before.
    static inline int added = 0;
};

// Records the progress bar after every frame.
class ProgressProbe : public platform::Component {
public:
    struct Sample {
        float time;
        // A fraction from 0 to 1; 0.2 goes with the text "20%".
        float value;
        std::string text;
    };
    // Frames in which Inst is null leave no sample, so the samples may begin later than the scene.
    void OnLateFrame() override {
        if (auto* u = Redizad::VersionUpdater::Inst) {
            samples.push_back({platform::Engine::Get().Time(), u->ProgressValue(), u->ProgressText()});
        }
    }
    std::vector<Sample> samples;
};

// A game and hot-update server on 127.0.0.1.
class FakeServer {
public:
    FakeServer() {
        server.Get("/api/upgrade/check", [this](const httplib::Request& req, httplib::Response& res) {
            ++upgradeChecks;
            if (Fault("/api/upgrade/check", res)) return;
            std::lock_guard lock(mutex);
            queries.push_back(req.target);
            res.set_content(answer, "application/json");
        });
        server.Get("/ip", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"ip":"127.0.0.1"})", "application/json");
        });
        server.Get(R"(/hot/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string name = req.matches[1];
            const int now = ++inFlight;
            int seen = maxInFlight.load();
            while (now > seen && !maxInFlight.compare_exchange_weak(seen, now)) {}
            {
                // The list's signature is counted apart, so the files read in the order they are planned.
                std::lock_guard lock(mutex);
                if (name == Redizad::kListSignatureFileName) {
                    ++signatureRequests;
                } else {
                    fileRequests.push_back(name);
                }
            }
            if (!Fault("/hot/" + name, res)) {
                std::lock_guard lock(mutex);
                auto it = files.find(name);
                // The list's signature, unless a test serves its own (or none): made over the list
                // as it is served now.
                if (it == files.end() && name == Redizad::kListSignatureFileName && signList &&
                    files.count("ablist.txt")) {
                    it = files.emplace(name, SignedBy(TestSigningKey(), files["ablist.txt"],
                                                      {kTestPackageId, sequence, std::nullopt}))
                             .first;
                    signedCopy = true;
                }
                if (it == files.end()) {
                    res.status = 404;
                } else {
                    std::string body = it->second;
                    if (corrupt.count(name) && corrupt[name] != 0) {
                        if (corrupt[name] > 0) --corrupt[name];
                        for (char& c : body) c = static_cast<char>(c ^ 0x5A);
                    }
                    res.set_content(body, "application/octet-stream");
                }
                if (signedCopy) files.erase(Redizad::kListSignatureFileName);
                signedCopy = false;
            }
            // Stay "in flight" a moment so overlapping downloads would be seen.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            --inFlight;
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FakeServer() {
        server.stop();
        thread.join();
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port); }

    // Fails the next `count` requests of `path` with status 500 (-1: until cleared).
    void FailNext(const std::string& path, int count) {
        std::lock_guard lock(mutex);
        failures[path] = count;
    }
    // Answers `path` ("/api/upgrade/check", "/hot/<name>") with `respond` instead, until cleared with
    // an empty function.
    void Respond(const std::string& path, std::function<void(httplib::Response&)> respond) {
        std::lock_guard lock(mutex);
        responders[path] = std::move(respond);
    }
    void SetFile(const std::string& name, std::string bytes) {
        std::lock_guard lock(mutex);
        files[name] = std::move(bytes);
    }
    void RemoveFile(const std::string& name) {
        std::lock_guard lock(mutex);
        files.erase(name);
    }
    // False: no signature is made for the list (a test's own "ablist.txt.sig", if set, is still served).
    void SignList(bool on) {
        std::lock_guard lock(mutex);
        signList = on;
    }
    // The release sequence of the statements made for the served list.
    void SetSequence(std::uint64_t value) {
        std::lock_guard lock(mutex);
        sequence = value;
    }
    void Corrupt(const std::string& name, int count) {
        std::lock_guard lock(mutex);
        corrupt[name] = count;
    }
    void SetAnswer(std::string text) {
        std::lock_guard lock(mutex);
        answer = std::move(text);
    }
    std::vector<std::string> FileRequests() {
        std::lock_guard lock(mutex);
        return fileRequests;
    }
    std::vector<std::string> Queries() {
        std::lock_guard lock(mutex);
        return queries;
    }
    int SignatureRequests() {
        std::lock_guard lock(mutex);
        return signatureRequests;
    }
    int Count(const std::string& name) {
        const auto r = FileRequests();
        return static_cast<int>(std::count(r.begin(), r.end(), name));
    }
    std::atomic<int> maxInFlight{0};
    std::atomic<int> upgradeChecks{0};  // every request of the upgrade check, answered or faulted

private:
    // Returns true when it has filled in the response. A responder wins over a failure count and
    // does not use it up.
    bool Fault(const std::string& path, httplib::Response& res) {
        std::lock_guard lock(mutex);
        if (const auto r = responders.find(path); r != responders.end() && r->second) {
            // Runs with the mutex held, so a responder must not call the server's locking methods,
            // and a slow one holds up the other requests.
            r->second(res);
            return true;
        }
        auto it = failures.find(path);
        if (it == failures.end() || it->second == 0) return false;
        if (it->second > 0) --it->second;
        res.status = 500;
        res.set_content(R"({"error":"fault"})", "application/json");
        return true;
    }

    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::mutex mutex;
    std::string answer;
    std::map<std::string, std::string> files;
    std::map<std::string, int> failures;
    std::map<std::string, int> corrupt;
    std::map<std::string, std::function<void(httplib::Response&)>> responders;
    bool signList = true;
    std::uint64_t sequence = 1;
    bool signedCopy = false;
    int signatureRequests = 0;
    std::vector<std::string> fileRequests;
    std::vector<std::string> queries;
    std::atomic<int> inFlight{0};
};

// An answer that never ends: valid leading white space, 64 KiB at a time.
inline void Endless(httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [](std::size_t, httplib::DataSink& sink) {
        static const std::string chunk(64 * 1024, ' ');
        return sink.write(chunk.data(), chunk.size());
    });
}

// The attempts of a repeated request came no sooner than the retry rule lets them: the first retry at
// once, then waits of 0.5 s doubling to 30 s, each shortened by at most its jitter (a quarter).
// `tolerance`: how late an attempt may have been seen.
inline void ExpectSpacedAttempts(const std::vector<float>& times, float tolerance) {
    const float kShortestWaits[] = {0, 0.375f, 0.75f, 1.5f, 3, 6, 12, 22.5f};
    for (std::size_t k = 1; k < times.size(); ++k) {
        const float shortest = kShortestWaits[std::min(k - 1, std::size(kShortestWaits) - 1)];
        EXPECT_GE(times[k] - times[k - 1], shortest - tolerance) << "before attempt " << k + 1;
    }
}

// Static state added to the update code needs a line here, or one test's values reach the next.
inline void ResetStatics() {
    Redizad::NetWork::WebClient::Reset();
    AppConfig::ResetForTests();
    Redizad::LocalAppConfig::ResetForTests();
    Redizad::Utils::ResetForTests();
    Redizad::SDKInstance::ResetForTests();
    Redizad::SDKKeyValues::ResetForTests();
    Redizad::FestivalIdDictionary::ResetForTests();
    Redizad::NetWork::WebRequestAnalyzer::ResetForTests();
    Redizad::VersionUpdater::ResetForTests();
    Redizad::ClientIPs::ResetForTests();
    Redizad::BuildSettings::ResetForTests();
    Redizad::InstalledFiles::recordFaultForTests = nullptr;
    // 0 disarms the write fault, which a test that ended early may have left armed.
    platform::files::FailWriteAfter(0);
    Redizad::Starter::deviceUID = "device-1";
    Redizad::Starter::IsPreGetUpgrade = false;
    Redizad::Starter::PreGetUpgradeText.clear();
    Redizad::NetWork::HttpRequest::signingKeySource = [] { return std::string("pipeline-key"); };
    HandOverProbe::added = 0;
}

// A release: shipped files (in abs1.zip and the shipped list) and the server's list.
struct Release {
    std::map<std::string, std::string> shipped;  // file name (e.g. "ui.ab", "hotfix.dll") -> bytes
};

class PipelineTest : public rztest::EngineTest {
protected:
    static constexpr const char* kLanguage =
        "#id\ttext\n20000\tno network\n20001\tchecking\n20005\treceived\n20022\tnew build?\n20023\tmust update\n";

    void SetUp() override {
        rztest::EngineTest::SetUp();
        ResetStatics();
        platform::ComponentRegistry::Register<HandOverProbe>("EnterpointSelecter");
        SetBuildSettings({{"releasePublicKey", TestPublicKeyHex()}});
        SetBuild(100);
        Redizad::LocalAppConfig::FixedUrl = server.Base();
        Redizad::LocalAppConfig::ExtractFileVersion = 1;
        Redizad::ClientIPs::ipv4Url = server.Base() + "/ip?format=json";
        Redizad::ClientIPs::ipv6Url = server.Base() + "/ip?format=json";
    }
    void TearDown() override {
        updater = nullptr;
        Redizad::NetWork::WebClient::Reset();
        rztest::EngineTest::TearDown();
        ResetStatics();
    }
    // The package's build settings (read afresh from the next start on).
    void SetBuildSettings(const platform::Json& settings) {
        rztest::WriteFile(Package() / "build-settings.json", settings.dump());
        Redizad::BuildSettings::ResetForTests();
    }
    void SetBuild(int buildCode) {
        rztest::WriteFile(Package() / "app.json",
                          platform::Json{{"packageId", kTestPackageId}, {"buildCode", buildCode}}.dump());
        Restart();
    }
    // A new process on the same installation.
    void Restart() {
        updater = nullptr;
        Redizad::InstalledFiles::CloseAll();
        Redizad::NetWork::WebClient::Reset();
        Redizad::SDKInstance::ResetForTests();
        Redizad::VersionUpdater::ResetForTests();
        Redizad::NetWork::WebRequestAnalyzer::ResetForTests();
        Redizad::SDKKeyValues::ResetForTests();
        Redizad::FestivalIdDictionary::ResetForTests();
        Redizad::BuildSettings::ResetForTests();
        HandOverProbe::added = 0;
        StartEngine();
    }

    // Name, digest, size in MB and extension. "ui.ab" with 3000 bytes gives
    // "ui|DIGEST|0.002861|ab", since 3000 / 1048576 is printed with six decimals. The last dot
    // splits the name, so fileName must contain one.
    static std::string ListLine(const std::string& fileName, const std::string& bytes) {
        const auto dot = fileName.rfind('.');
        return fileName.substr(0, dot) + "|" + Digest(bytes) + "|" + std::to_string(bytes.size() / 1048576.0) + "|" +
               fileName.substr(dot + 1);
    }
    // Writes the shipped list and abs1.zip (the module as "hotfix.ab").
    void Ship(const std::map<std::string, std::string>& files) {
        std::string list;
        platform::ZipWriter zip;
        for (const auto& [name, bytes] : files) {
            list += ListLine(name, bytes) + "\n";
            // The list keeps the installed names while the archive stores the two hotfix files
            // under others, so extraction has to map them back.
            std::string entry = name == "hotfix.dll" ? "hotfix.ab" : name == "hotfix.pdb" ? "hotfixpdb.ab" : name;
            (void)zip.TryAdd(entry, bytes);
        }
        rztest::WriteFile(Package() / "StreamingAssets" / "ablist.txt", list);
        rztest::WriteFile(Package() / "StreamingAssets" / "abs1.zip", zip.Finish());
    }
    // The server's list and files, in the order given.
    void Serve(const std::vector<std::pair<std::string, std::string>>& files) {
        // Files from an earlier Serve can still be downloaded, though the new list does not name
        // them.
        std::string list;
        for (const auto& [name, bytes] : files) {
            list += ListLine(name, bytes) + "\n";
            server.SetFile(name, bytes);
        }
        server.SetFile("ablist.txt", list);
    }
    // extra is pasted inside "data" right after the url, so it must begin with a comma. The url
    // ends in /hot/, the prefix under which FakeServer serves its files.
    void Answer(int upgrade, const std::string& extra = "") {
        server.SetAnswer(R"({"code":0,"time":1700000000,"data":{"upgrade":)" + std::to_string(upgrade) +
                         R"(,"url":")" + server.Base() + R"(/hot/")" + extra + "}}");
    }

    // Puts the update screen in the scene; its component starts the pipeline on the next frame.
    void StartScreen() {
        engine->CreateObject("MainHostObject");
        auto* screen = engine->CreateObject("VersionUpdater");
        probe = screen->AddComponent<ProgressProbe>();
        updater = screen->AddComponent<Redizad::VersionUpdater>();
        updater->appLanTextAsset = kLanguage;
        screen->AddComponent<Redizad::NetWork::WebRequestAnalyzer>();
    }
    bool RunUntilHandOver(double wallSeconds = 20) {
        return StepUntil([] { return HandOverProbe::added > 0; }, wallSeconds);
    }
    // Steps frames until `attempts()` has reached `n`, noting the game time at which it first showed
    // each value (the first attempt at index 0). An attempt counted on the server's side is seen
    // within a frame of its arrival.
    std::vector<float> AttemptTimes(const std::function<int()>& attempts, int n, float dt = 0.05f) {
        std::vector<float> times;
        int seen = 0;
        StepUntil(
            [&] {
                for (const int now = attempts(); seen < now && seen < n; ++seen) times.push_back(engine->Time());
                return seen >= n;
            },
            30, dt);
        return times;
    }
    // The short line each failed attempt of the upgrade check or the list writes besides its own.
    static bool IsAttemptLine(const std::string& line) {
        return line.rfind("upgrade check: ", 0) == 0 || line.rfind("resource list: ", 0) == 0;
    }
    int AttemptLines(const std::string& what) const {
        int n = 0;
        for (const auto& line : capture->Texts()) n += line.rfind(what + ": ", 0) == 0 ? 1 : 0;
        return n;
    }
    // Log lines holding `fragment`, without the request analyzer's overdue reports (which repeat
    // whatever failure texts it gathered) and the attempt lines.
    int LoggedLines(const std::string& fragment) const {
        int n = 0;
        for (const auto& line : capture->Texts()) {
            if (line.find(fragment) != std::string::npos && line.rfind("WebRequestAnalyzer:", 0) != 0 &&
                !IsAttemptLine(line))
                ++n;
        }
        return n;
    }
    std::filesystem::path Data(const std::string& name) const { return Home() / "persistent" / name; }
    int Pref(const std::string& key) { return engine->Preferences().GetInt(key); }

    FakeServer server;
    // Set by StartScreen and cleared by Restart, so it must not be used between the two.
    Redizad::VersionUpdater* updater = nullptr;
    ProgressProbe* probe = nullptr;
};

}  // namespace pipelinetest
