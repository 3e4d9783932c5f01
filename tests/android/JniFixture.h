#pragma once
// The SDK fixture with the JNI runtime in place of the fake plug-in: a real Java VM in this process
// (one per test program; every test joins it) with the class path the test program was built with.
#include <sstream>

#include "platform/android/JniRuntime.h"
#include "tests/sdk/SDKFixture.h"

namespace rztest {

class JniTest : public SDKTest {
protected:
    void SetUp() override {
        SDKTest::SetUp();
        plugin.reset();
        std::vector<std::filesystem::path> classPath;
        std::stringstream entries(REDIZAD_JNI_CLASS_PATH);
        for (std::string entry; std::getline(entries, entry, ':');) classPath.emplace_back(entry);
        auto started = platform::JniRuntime::Start(platform::DesktopJvmOptions(classPath, engine->App()));
        ASSERT_TRUE(started) << started.error().message;
        runtime = std::move(started).value();
    }
    void TearDown() override {
        runtime.reset();
        SDKTest::TearDown();
    }
    // The lines the Java side logged, without their "[Java] " mark, in order.
    std::vector<std::string> JavaLines() const {
        std::vector<std::string> out;
        for (const auto& line : capture->Lines()) {
            if (line.text.starts_with("[Java] ")) out.push_back(line.text.substr(7));
        }
        return out;
    }

    std::unique_ptr<platform::JniRuntime> runtime;
};

}  // namespace rztest
