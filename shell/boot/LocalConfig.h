#pragma once
// Three user values kept on the device for the module: the student id (preference store) and the
// password and login token (protected credential storage, never in clear on disk). Each is cached on
// first read; a write updates cache and storage together. A password or token that an earlier install
// left in the plain preference store is moved into the protected storage on first read and the plain
// entry deleted. Without a stored token, Token reads the build's default token (a build setting).
#include <optional>
#include <string>

class LocalConfig final {
public:
    static constexpr int StudentIDLength = 4;
    static constexpr int MinPasswordLength = 1;
    static constexpr float HttpMsgTimeOut = 20.0f;

    static constexpr const char* kStudentIDKey = "_StudentID_";
    static constexpr const char* kPasswordKey = "_Password_";
    static constexpr const char* kTokenKey = "_Token_";

    static std::string StudentID();
    static void StudentID(const std::string& value);
    static std::string Password();
    static void Password(const std::string& value);
    static std::string Token();
    static void Token(const std::string& value);

    // Streaming-assets folder + "/SceneABs".
    static std::string HttpHostSceneABs();
    // The development server's three hosts (build settings; not used by the shell).
    static const std::string& HttpHost(int index);

    static void ResetForTests();

private:
    // Process-wide values with their initial values, named once; tests reset them with `state = State{}`.
    struct State {
        std::optional<std::string> studentID;
        std::optional<std::string> password;
        std::optional<std::string> token;
    };
    static State state;
    static inline std::optional<std::string>& studentID = state.studentID;
    static inline std::optional<std::string>& password = state.password;
    static inline std::optional<std::string>& token = state.token;
};

inline LocalConfig::State LocalConfig::state;
