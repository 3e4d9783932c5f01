#pragma once
// Product analytics (ThinkingData): start with one project token, clock calibration, log-in, events and
// user properties. Properties are JSON objects (text keys, values of any kind).
#include <string>

#include "platform/json/Json.h"
#include "platform/vendor/CallRecorder.h"

namespace platform {

class AnalyticsSdk {
public:
    virtual ~AnalyticsSdk() = default;
    enum class Mode { Normal, Debug, DebugOnly };
    enum class TimeZone { Local, UTC };
    // Starts the one token of this process.
    virtual void StartThinkingAnalytics(const std::string& appId, const std::string& serverUrl, Mode mode,
                                        TimeZone zone) = 0;
    virtual void EnableLog(bool enabled) = 0;
    // Bit set of the automatic events to track.
    virtual void EnableAutoTrack(int events) = 0;
    virtual void CalibrateTime(long long timestampMs) = 0;
    virtual void Login(const std::string& accountId) = 0;
    virtual void Track(const std::string& eventName, const Json& properties) = 0;
    virtual void UserSet(const Json& properties) = 0;
    virtual void UserSetOnce(const Json& properties) = 0;
};

class RecordingAnalyticsSdk final : public AnalyticsSdk, public CallRecorder {
public:
    void StartThinkingAnalytics(const std::string& appId, const std::string& serverUrl, Mode mode,
                                TimeZone zone) override {
        Record("StartThinkingAnalytics", {appId, serverUrl, std::to_string(static_cast<int>(mode)),
                                          std::to_string(static_cast<int>(zone))});
    }
    void EnableLog(bool enabled) override { Record("EnableLog", {enabled ? "true" : "false"}); }
    void EnableAutoTrack(int events) override { Record("EnableAutoTrack", {std::to_string(events)}); }
    void CalibrateTime(long long timestampMs) override { Record("CalibrateTime", {std::to_string(timestampMs)}); }
    void Login(const std::string& accountId) override { Record("Login", {accountId}); }
    void Track(const std::string& eventName, const Json& properties) override {
        Record("Track", {eventName, properties.dump()});
    }
    void UserSet(const Json& properties) override { Record("UserSet", {properties.dump()}); }
    void UserSetOnce(const Json& properties) override { Record("UserSetOnce", {properties.dump()}); }
};

}  // namespace platform
