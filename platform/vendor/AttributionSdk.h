#pragma once
// Install attribution (AppsFlyer): start, device id, customer id, marketing events, and the four
// conversion-data callbacks, which arrive on the main thread through the listener fields.
#include <functional>
#include <map>
#include <string>

#include "platform/vendor/CallRecorder.h"

namespace platform {

class AttributionSdk {
public:
    virtual ~AttributionSdk() = default;
    // `conversionListener`: the listener fields below receive the conversion data.
    virtual void InitSDK(const std::string& devKey, const std::string& appId, bool conversionListener) = 0;
    virtual void StartSDK() = 0;
    virtual std::string GetAppsFlyerId() = 0;
    virtual void SetCustomerUserId(const std::string& id) = 0;
    virtual void SendEvent(const std::string& name, const std::map<std::string, std::string>& values) = 0;
    // The SDK's own log helper.
    virtual void AFLog(const std::string& method, const std::string& text) = 0;

    std::function<void(const std::string& json)> onConversionDataSuccess;
    std::function<void(const std::string& error)> onConversionDataFail;
    std::function<void(const std::string& json)> onAppOpenAttribution;
    std::function<void(const std::string& error)> onAppOpenAttributionFailure;
};

class RecordingAttributionSdk final : public AttributionSdk, public CallRecorder {
public:
    void InitSDK(const std::string& devKey, const std::string& appId, bool conversionListener) override {
        Record("InitSDK", {devKey, appId, conversionListener ? "true" : "false"});
    }
    void StartSDK() override { Record("StartSDK"); }
    std::string GetAppsFlyerId() override {
        Record("GetAppsFlyerId");
        return appsFlyerId;
    }
    void SetCustomerUserId(const std::string& id) override { Record("SetCustomerUserId", {id}); }
    void SendEvent(const std::string& name, const std::map<std::string, std::string>& values) override {
        std::vector<std::string> args{name};
        for (const auto& [k, v] : values) args.push_back(k + "=" + v);
        Record("SendEvent", std::move(args));
    }
    void AFLog(const std::string& method, const std::string& text) override { Record("AFLog", {method, text}); }

    std::string appsFlyerId = "1700000000000-0000000000000000001";
};

}  // namespace platform
