#pragma once
// Crash reports (Bugly): debug mode, start with the app id, the exception handler, the user id.
#include <string>

#include "platform/vendor/CallRecorder.h"

namespace platform {

class CrashReportSdk {
public:
    virtual ~CrashReportSdk() = default;
    virtual void ConfigDebugMode(bool enabled) = 0;
    virtual void InitWithAppId(const std::string& appId) = 0;
    virtual void EnableExceptionHandler() = 0;
    virtual void SetUserId(const std::string& userId) = 0;
};

class RecordingCrashReportSdk final : public CrashReportSdk, public CallRecorder {
public:
    void ConfigDebugMode(bool enabled) override { Record("ConfigDebugMode", {enabled ? "true" : "false"}); }
    void InitWithAppId(const std::string& appId) override { Record("InitWithAppId", {appId}); }
    void EnableExceptionHandler() override { Record("EnableExceptionHandler"); }
    void SetUserId(const std::string& userId) override { Record("SetUserId", {userId}); }
};

}  // namespace platform
