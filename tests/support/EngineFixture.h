#pragma once
// A test fixture with an engine on a temp package and home folder, console logging off and a log
// capture, and the process-wide state as a new process finds it (before and after each test). Frame
// time defaults to 1/60 s; tests step the loop explicitly.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "tests/support/ProcessState.h"
#include "tests/support/TempDir.h"

namespace rztest {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessState();
        platform::Log::SetConsole(false);
        capture = std::make_unique<platform::LogCapture>();
        std::filesystem::create_directories(Package());
        StartEngine();
    }
    void TearDown() override {
        engine.reset();
        ResetProcessState();
        capture.reset();
        platform::Log::SetConsole(true);
    }
    // (Re)creates the engine, keeping the folders: a restarted process on the same installation.
    void StartEngine(platform::DeviceProfile device = {}) {
        engine.reset();
        platform::EngineOptions options;
        options.packageDir = Package();
        options.homeDir = Home();
        options.device = device;
        options.workerThreads = 2;
        engine = std::make_unique<platform::Engine>(options);
    }
    std::filesystem::path Package() const { return dir.Path() / "package"; }
    std::filesystem::path Home() const { return dir.Path() / "home"; }
    void Frames(int n, float dt = 1.0f / 60.0f) { engine->RunFrames(n, dt); }
    // Steps frames until `done` holds, for work on real threads or sockets (the pool, a loopback
    // server): a short real pause between frames (while requests are in flight, until one of them has
    // something to deliver, a few milliseconds at most), bounded by `wallSeconds`.
    bool StepUntil(const std::function<bool()>& done, double wallSeconds = 20, float dt = 1.0f / 60.0f) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine->Step(dt);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            engine->Http().WaitForDelivery(std::chrono::milliseconds(5));
        }
        return true;
    }

    TempDir dir;
    std::unique_ptr<platform::LogCapture> capture;
    std::unique_ptr<platform::Engine> engine;
};

}  // namespace rztest
