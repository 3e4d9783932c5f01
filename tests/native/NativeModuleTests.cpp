// The native code-module loader on real shared libraries: the sample module (samples/native) and one
// whose exported table is broken on request.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/native/NativeModule.h"
#include "tests/support/TempDir.h"

namespace {

using platform::NativeModule;

// The span borrows the string's bytes without copying them, so the string has to outlive the span.
std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class NativeModuleTest : public ::testing::Test {
protected:
    // The log callback captures the fixture and stores each line as its level, a space and the
    // text, for example "0 [Hotfix] ...". Modules given these calls must therefore not log after
    // the fixture is gone.
    platform::NativeHostCalls Recording() {
        platform::NativeHostCalls calls;
        calls.log = [this](int level, std::string_view text) { lines.push_back(std::to_string(level) + " " + std::string(text)); };
        // Handle 42 is the one that resolves. Any other gives nullopt, which the sample's Run
        // reports as an unknown object.
        calls.objectName = [](std::uint64_t id) -> std::optional<std::string> {
            if (id == 42) return std::string("MainHostObject");
            return std::nullopt;
        };
        return calls;
    }
    // Keeps the file's bytes in the sample member so that a test can load the same library again.
    // It returns a value, so it can't use ASSERT macros: a failed load is recorded by EXPECT and
    // comes back as null, which callers check with ASSERT_TRUE before using the module.
    std::shared_ptr<NativeModule> LoadSample() {
        sample = rztest::ReadFile(RZ_NATIVE_SAMPLE);
        auto loaded = NativeModule::LoadFromBytes(Bytes(sample), dir / "modules", Recording());
        EXPECT_TRUE(loaded) << loaded.error().message;
        return loaded ? *loaded : nullptr;
    }

    rztest::TempDir dir;
    std::string sample;
    std::vector<std::string> lines;
};

TEST_F(NativeModuleTest, CallsMethodsByNameWithTheirTextsOnFreshInstances) {
    auto module = LoadSample();
    ASSERT_TRUE(module);
    EXPECT_TRUE(module->HasType("Hotfix.AppEnterPoint"));
    EXPECT_TRUE(module->HasType("Hotfix.RefCallProbe"));
    EXPECT_FALSE(module->HasType("Hotfix.Missing"));

    // The empty middle text must survive the call. It shows up as "x||z" in the expected line for
    // P3.
    const std::vector<std::string> one{"a"}, two{"a", "b"}, three{"x", "", "z"};
    EXPECT_TRUE(module->InvokeWithTexts("Hotfix.RefCallProbe", "P1", one));
    EXPECT_TRUE(module->InvokeWithTexts("Hotfix.RefCallProbe", "P2", two));
    EXPECT_TRUE(module->InvokeWithTexts("Hotfix.RefCallProbe", "P3", three));
    // P1 is called a second time with the same text. Its line again says call 1, which shows that
    // the first call's instance was not reused.
    EXPECT_TRUE(module->InvokeWithTexts("Hotfix.RefCallProbe", "P1", one));
    EXPECT_TRUE(module->InvokeWithObject("Hotfix.AppEnterPoint", "Run", 42));
    EXPECT_TRUE(module->InvokeWithObject("Hotfix.AppEnterPoint", "Run", 7));  // a handle the host does not know
    const std::vector<std::string> expected{
        "0 [Hotfix] RefCallProbe.P1 a (call 1 on this instance)",
        "0 [Hotfix] RefCallProbe.P2 a|b (call 1 on this instance)",
        "0 [Hotfix] RefCallProbe.P3 x||z (call 1 on this instance)",
        "0 [Hotfix] RefCallProbe.P1 a (call 1 on this instance)",
        "0 [Hotfix] AppEnterPoint.Run (native) on MainHostObject",
        "0 [Hotfix] AppEnterPoint.Run (native) on an unknown object",
    };
    // Comparing the whole list also catches extra lines and a wrong order.
    EXPECT_EQ(lines, expected);
}

TEST_F(NativeModuleTest, WrongNamesAndArgumentsAreErrorsAndCallNothing) {
    auto module = LoadSample();
    ASSERT_TRUE(module);
    struct Case {
        const char* type;
        const char* method;
        int texts;  // -1: a scene object
        const char* error;
    };
    const Case cases[] = {
        {"Hotfix.Missing", "P1", 1, "no type Hotfix.Missing"},
        {"Hotfix.RefCallProbe", "P4", 1, "no method Hotfix.RefCallProbe.P4"},
        {"Hotfix.RefCallProbe", "p1", 1, "no method"},  // names are exact
        {"Hotfix.RefCallProbe", "P2", 1, "takes 2 texts, not 1 texts"},
        {"Hotfix.RefCallProbe", "P2", 3, "takes 2 texts, not 3 texts"},
        {"Hotfix.RefCallProbe", "P1", -1, "takes 1 texts, not a scene object"},
        {"Hotfix.AppEnterPoint", "Run", 1, "takes a scene object"},
        {"Hotfix.RefCallProbe", "Fail", 0, "Hotfix.RefCallProbe.Fail failed (status 7)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "." + c.method + "/" + std::to_string(c.texts));
        // A scene-object case has texts at -1, which would become a huge size if converted to
        // size_t, so it is mapped to 0 first. A case with 3 yields three copies of "t".
        const std::vector<std::string> texts(c.texts < 0 ? 0 : static_cast<std::size_t>(c.texts), "t");
        const auto result = c.texts < 0 ? module->InvokeWithObject(c.type, c.method, 42)
                                        : module->InvokeWithTexts(c.type, c.method, texts);
        ASSERT_FALSE(result);
        // The table holds fragments of the messages, so a substring search is enough and the rest
        // of the wording may change.
        EXPECT_NE(result.error().message.find(c.error), std::string::npos) << result.error().message;
    }
    // Checked after the whole loop: none of the refused calls, nor the one that returned status 7,
    // may have logged a line.
    EXPECT_TRUE(lines.empty());
}

TEST_F(NativeModuleTest, TheLibraryFileIsPrivateAndGoneOnceLoaded) {
    auto module = LoadSample();
    ASSERT_TRUE(module);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "modules").c_str(), &info), 0);
    // The mask drops the file-type bits that st_mode also carries. What remains must be full
    // access for the owner and none for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The module is still loaded here. On POSIX systems a mapped library stays usable after its
    // file has been unlinked, which is what lets the folder be empty already.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "modules"));
    // Two loads of the same bytes are two libraries with their own state, and unload independently.
    auto second = NativeModule::LoadFromBytes(Bytes(sample), dir / "modules", Recording());
    ASSERT_TRUE(second) << second.error().message;
    // Drops the test's reference to the first module. The call through the second one below must
    // still work, which would fail if both loads shared one library that is now closed.
    module.reset();
    const std::vector<std::string> one{"still here"};
    EXPECT_TRUE((*second)->InvokeWithTexts("Hotfix.RefCallProbe", "P1", one));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "0 [Hotfix] RefCallProbe.P1 still here (call 1 on this instance)");
}

TEST_F(NativeModuleTest, BytesThatAreNoLibraryAreRefusedWithTheReason) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    };
    // Read directly instead of through LoadSample, because this test needs the bytes without a
    // successful load. The "cut short" case keeps the first 200 of them, so it starts like a real
    // library but lacks the rest.
    const std::string sampleBytes = rztest::ReadFile(RZ_NATIVE_SAMPLE);
    const Case cases[] = {
        {"empty", "", "the module is empty"},
        {"text", "return {}", "not a loadable library"},
        {"cut short", sampleBytes.substr(0, 200), "not a loadable library"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto loaded = NativeModule::LoadFromBytes(Bytes(c.bytes), dir / "modules", Recording());
        ASSERT_FALSE(loaded);
        EXPECT_NE(loaded.error().message.find(c.error), std::string::npos) << loaded.error().message;
    }
    // A folder that cannot be created.
    rztest::WriteFile(dir / "file", "x");
    // A regular file stands where a parent folder is needed, so creating the modules folder below
    // it has to fail. The bytes are those of the good sample, so the path is the sole reason for
    // the refusal.
    auto loaded = NativeModule::LoadFromBytes(Bytes(sampleBytes), dir / "file" / "modules", Recording());
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error().message.find("cannot create"), std::string::npos) << loaded.error().message;
    // The refused loads above used this folder, and none may leave a file behind in it.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "modules"));
}

TEST_F(NativeModuleTest, AMalformedTableIsRefusedAndTheLibraryUnloaded) {
    const std::string bytes = rztest::ReadFile(RZ_NATIVE_BAD_TABLE);
    struct Case {
        const char* fault;
        const char* error;
    };
    // Each fault is a name that the module's Make compares against, paired with a fragment of the
    // loader's message. Several faults share a message: a null name, an empty one and one of 400
    // characters without a terminator all count as no valid name.
    const Case cases[] = {
        {"null", "returned no table"},
        {"version", "interface version 99"},
        {"types", "more than 1024 types"},
        {"no-types", "type list is missing"},
        {"no-name", "no valid name"},
        {"empty-name", "no valid name"},
        {"long-name", "no valid name"},
        {"twin-types", "two types named T"},
        {"no-factory", "no factory"},
        {"methods", "too many methods"},
        {"no-methods", "no method list"},
        {"kind", "arguments the host cannot pass"},
        {"object-two", "arguments the host cannot pass"},
        {"no-call", "malformed method"},
    };
    // The module reads the variable when its entry function is called, so it has to be set before
    // each load. The same bytes then give a different table on every pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ::setenv("REDIZAD_BAD_TABLE", c.fault, 1);
        auto loaded = NativeModule::LoadFromBytes(Bytes(bytes), dir / "modules");
        ASSERT_FALSE(loaded);
        EXPECT_NE(loaded.error().message.find(c.error), std::string::npos) << loaded.error().message;
    }
    // Two methods of one name load, but a call by that name is ambiguous.
    ::setenv("REDIZAD_BAD_TABLE", "twin-methods", 1);
    // The variable is cleared straight after this load and before the assertions, because a
    // failing ASSERT_TRUE leaves the test at once and would keep it set for later tests.
    auto loaded = NativeModule::LoadFromBytes(Bytes(bytes), dir / "modules");
    ::unsetenv("REDIZAD_BAD_TABLE");
    ASSERT_TRUE(loaded) << loaded.error().message;
    const std::vector<std::string> one{"a"};
    // One text would fit the first twin, which takes 1, and not the second, which takes 2. The
    // call is refused all the same, so the argument count doesn't settle which method is meant.
    const auto called = (*loaded)->InvokeWithTexts("T", "M", one);
    ASSERT_FALSE(called);
    EXPECT_NE(called.error().message.find("more than one method T.M"), std::string::npos) << called.error().message;
}

}  // namespace
