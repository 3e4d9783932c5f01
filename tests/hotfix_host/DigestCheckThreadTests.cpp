// The module files' digest check runs on the engine's thread pool while the frame loop polls it; the
// result is read only once the check says it is done. Also built under ThreadSanitizer.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/crypto/Sha1.h"
#include "shell/hotfix_host/InstalledModuleCheck.h"
#include "shell/update/InstalledFiles.h"
#include "tests/support/EngineFixture.h"

namespace {

class DigestCheckTest : public rztest::EngineTest {};

TEST_F(DigestCheckTest, ThePoolReportsTheFirstFileThatIsNotAsInstalled) {
    const auto folder = engine->PersistentDataPath();
    std::filesystem::create_directories(folder);
    const auto dll = std::make_shared<const std::string>("module bytes");
    const auto pdb = std::make_shared<const std::string>("symbol bytes");
    const std::string dllDigest = platform::ToHex(platform::Sha1(std::string_view(*dll)), platform::HexCase::Upper);
    ASSERT_TRUE(Redizad::InstalledFiles::Record(folder, "hotfix.dll", dllDigest));
    struct Case {
        const char* what;
        std::vector<Redizad::ModuleFileBytes> files;
        const char* problem;  // nullptr: as installed
    };
    const Case cases[] = {
        {"as installed", {{"hotfix.dll", dll}}, nullptr},
        {"other bytes", {{"hotfix.dll", pdb}}, "hotfix.dll has changed since the update pipeline installed it"},
        {"second file never recorded", {{"hotfix.dll", dll}, {"hotfix.pdb", pdb}}, "hotfix.pdb was not installed"},
        {"first problem wins", {{"hotfix.pdb", pdb}, {"hotfix.dll", pdb}}, "hotfix.pdb was not installed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto check = Redizad::StartInstalledDigestCheck(folder, c.files);
        ASSERT_TRUE(StepUntil([&] { return check->IsDone(); }));
        if (!c.problem) {
            EXPECT_FALSE(check->problem) << *check->problem;
        } else {
            ASSERT_TRUE(check->problem);
            EXPECT_NE(check->problem->find(c.problem), std::string::npos) << *check->problem;
        }
    }
}

}  // namespace
