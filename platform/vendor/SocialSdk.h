#pragma once
// Facebook: start (with the hide-game and init-complete handlers), app activation, app events and
// purchases. Handlers are called on the main thread.
#include <functional>
#include <optional>
#include <string>

#include "platform/json/Json.h"
#include "platform/vendor/CallRecorder.h"

namespace platform {

class SocialSdk {
public:
    virtual ~SocialSdk() = default;
    struct InitOptions {
        std::string appId;
        std::string clientToken;
        bool cookie = true;
        bool logging = true;
        bool status = true;
        bool xfbml = false;
        bool frictionlessRequests = true;
        std::string javascriptSdkLocale = "en_US";
    };
    virtual bool IsInitialized() const = 0;
    // `onHideGame(shown)`: the SDK uncovers (true) or covers (false) the game.
    virtual void Init(const InitOptions& options, std::function<void()> onInitComplete,
                      std::function<void(bool shown)> onHideGame) = 0;
    // Starts with the SDK's own default settings.
    virtual void InitDefault(std::function<void()> onInitComplete) = 0;
    virtual void ActivateApp() = 0;
    virtual void LogAppEvent(const std::string& name, std::optional<double> valueToSum, const Json& parameters) = 0;
    virtual void LogPurchase(double amount, const std::string& currency, const Json& parameters) = 0;
};

// Initialises at once (or not, when `initSucceeds` is false) and calls the completion handler.
class RecordingSocialSdk final : public SocialSdk, public CallRecorder {
public:
    bool IsInitialized() const override { return initialized; }
    void Init(const InitOptions& options, std::function<void()> onInitComplete,
              std::function<void(bool shown)> onHideGame) override {
        // The client token is a secret: the trace keeps its length only.
        Record("Init", {options.appId, std::string(options.clientToken.size(), '*'), options.javascriptSdkLocale});
        hideGame = std::move(onHideGame);
        initialized = initSucceeds;
        if (onInitComplete) onInitComplete();
    }
    void InitDefault(std::function<void()> onInitComplete) override {
        Record("InitDefault");
        initialized = initSucceeds;
        if (onInitComplete) onInitComplete();
    }
    void ActivateApp() override { Record("ActivateApp"); }
    void LogAppEvent(const std::string& name, std::optional<double> valueToSum, const Json& parameters) override {
        Record("LogAppEvent", {name, valueToSum ? std::to_string(*valueToSum) : "null", parameters.dump()});
    }
    void LogPurchase(double amount, const std::string& currency, const Json& parameters) override {
        Record("LogPurchase", {Json(amount).dump(), currency, parameters.dump()});
    }
    // What the SDK does to the game when it covers or uncovers it.
    void RaiseHideGame(bool shown) {
        if (hideGame) hideGame(shown);
    }

    bool initSucceeds = true;

private:
    bool initialized = false;
    std::function<void(bool)> hideGame;
};

}  // namespace platform
