#pragma once
// Push and in-app messages (OneSignal): start, levels, the push user id, external id, tags, the
// permission prompt, a posted notification, privacy consent, and the SDK's events. Every event
// carries the SDK's event object as JSON text; answers of the asynchronous calls and the events
// arrive on the main thread.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/vendor/CallRecorder.h"

namespace platform {

class PushSdk {
public:
    virtual ~PushSdk() = default;
    virtual void Initialize(const std::string& appId) = 0;
    virtual void SetLogLevel(int logLevel, int alertLevel) = 0;
    // The push subscription's user id; nullopt while the SDK has none.
    virtual std::optional<std::string> PushUserId() = 0;
    virtual void SetExternalUserId(const std::string& id, std::function<void(bool succeeded)> done) = 0;
    virtual void SendTags(const std::map<std::string, std::string>& tags) = 0;
    virtual void PromptForPushNotifications(std::function<void(const std::string& permission)> done) = 0;
    // `notification` is the JSON text of the request; `done` receives the answer as JSON text (nullopt
    // when it cannot be written).
    virtual void PostNotification(const std::string& notification,
                                  std::function<void(std::optional<std::string> answer)> done) = 0;
    virtual bool RequiresPrivacyConsent() const = 0;
    virtual void SetRequiresPrivacyConsent(bool required) = 0;

    // Events (subscribed by the shell). The will-show handler answers the notification to display.
    std::function<void(const std::string& openResult)> onNotificationOpened;
    std::function<std::string(const std::string& notification, const std::string& additionalData)>
        onNotificationWillShow;
    std::function<void(const std::string& message)> onInAppWillDisplay;
    std::function<void(const std::string& message)> onInAppDidDisplay;
    std::function<void(const std::string& message)> onInAppWillDismiss;
    std::function<void(const std::string& message)> onInAppDidDismiss;
    std::function<void(const std::string& action)> onInAppTriggeredAction;
    std::function<void(const std::string& permission)> onPermissionChanged;
    std::function<void(const std::string& state)> onPushStateChanged;
    std::function<void(const std::string& state)> onEmailStateChanged;
    std::function<void(const std::string& state)> onSmsStateChanged;
};

// Answers every asynchronous call with the scripted values, at once or `answerAfterFrames` frames later.
class RecordingPushSdk final : public PushSdk, public CallRecorder {
public:
    void Initialize(const std::string& appId) override { Record("Initialize", {appId}); }
    void SetLogLevel(int logLevel, int alertLevel) override {
        Record("SetLogLevel", {std::to_string(logLevel), std::to_string(alertLevel)});
    }
    std::optional<std::string> PushUserId() override {
        Record("PushUserId");
        return pushUserId;
    }
    void SetExternalUserId(const std::string& id, std::function<void(bool)> done) override {
        Record("SetExternalUserId", {id});
        if (done) Later(answerAfterFrames, [done, ok = externalIdSucceeds] { done(ok); });
    }
    void SendTags(const std::map<std::string, std::string>& tags) override {
        std::vector<std::string> args;
        for (const auto& [k, v] : tags) args.push_back(k + "=" + v);
        Record("SendTags", std::move(args));
    }
    void PromptForPushNotifications(std::function<void(const std::string&)> done) override {
        Record("PromptForPushNotifications");
        if (done) Later(answerAfterFrames, [done, answer = promptAnswer] { done(answer); });
    }
    void PostNotification(const std::string& notification,
                          std::function<void(std::optional<std::string>)> done) override {
        Record("PostNotification", {notification});
        if (done) Later(answerAfterFrames, [done, answer = postAnswer] { done(answer); });
    }
    bool RequiresPrivacyConsent() const override { return privacyConsent; }
    void SetRequiresPrivacyConsent(bool required) override {
        Record("SetRequiresPrivacyConsent", {required ? "true" : "false"});
        privacyConsent = required;
    }

    std::optional<std::string> pushUserId = std::string("push-user-0001");
    bool externalIdSucceeds = true;
    std::string promptAnswer = "Authorized";
    std::optional<std::string> postAnswer = std::string("{\"id\":\"n-1\"}");
    int answerAfterFrames = 0;

private:
    bool privacyConsent = false;
};

}  // namespace platform
