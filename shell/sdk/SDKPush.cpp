// Push and in-app messages (OneSignal): start, the events relayed into the module, and the module's
// push operations.
#include <chrono>
#include <ctime>

#include "platform/engine/Log.h"
#include "platform/vendor/Vendors.h"
#include "shell/sdk/SDKInstance.h"
#include "shell/sdk/SafeCallback.h"
#include "shell/sdk/android/AppCallJava.h"

namespace Redizad {

using platform::Json;
using platform::Log;
using platform::Vendors;

namespace {

// Logs the handler's line and relays the same text to the module.
void Relay(const char* eventName, const std::string& logPrefix, const std::string& text) {
    // SafeCallback only builds the wrapper; the trailing () runs it at once, so capturing the
    // parameters by reference is sound. An exception from the log or from OneSignalEvent ends here
    // and does not reach the SDK that called the handler.
    SafeCallback(eventName, [&] {
        Log::Info(logPrefix + text);
        SDKInstance::OneSignalEvent(eventName, text);
    })();
}

// Formats t in UTC or in the device's local zone. The _r functions fill the local struct instead
// of the C library's shared one. A result that does not fit in 96 bytes with its terminator makes
// strftime return 0, so the caller gets an empty text, not a cut one.
std::string FormatTime(std::time_t t, bool utc, const char* pattern) {
    std::tm parts{};
    if (utc)
        gmtime_r(&t, &parts);
    else
        localtime_r(&t, &parts);
    char buffer[96];
    std::size_t n = std::strftime(buffer, sizeof buffer, pattern, &parts);
    return std::string(buffer, n);
}

}  // namespace

void SDKInstance::InitOneSignal() {
    const SDKAppSettings settings = SDKAppSettings::Current();
    // Returning before the flag is set keeps OneSignalInited false, so the user id falls back to
    // its placeholder and the tag, external id and self-push methods do nothing.
    if (settings.ONESIGNAL_APP_ID.empty()) return;
    // Set before Initialize is called: the flag says that a start was attempted, not that the SDK
    // is ready or has a push user id.
    OneSignalInited = true;
    Log::Info("OneSignal => start InitOneSignal");
    auto& sdk = Vendors::Push();
    sdk.Initialize(settings.ONESIGNAL_APP_ID);
    sdk.SetLogLevel(settings.ONESIGNAL_LOG_LEVEL, settings.ONESIGNAL_ALERT_LEVEL);
    sdk.onNotificationOpened = [](const std::string& result) {
        Relay("notificationOpened", "OneSignal => Notification was opened with result: ", result);
    };
    sdk.onNotificationWillShow = [](const std::string& notification, const std::string& additionalData) {
        Relay("notificationReceived",
              "OneSignal => Notification was received in foreground: ", notification + "\n" + additionalData);
        // Relay swallows exceptions from the log and the module, so the notification text goes
        // back to the SDK unchanged even when relaying it failed.
        return notification;
    };
    sdk.onInAppWillDisplay = [](const std::string& m) {
        Relay("iamWillDisplay", "OneSignal => IAM will display: ", m);
    };
    sdk.onInAppDidDisplay = [](const std::string& m) { Relay("iamDidDisplay", "OneSignal => IAM did display: ", m); };
    sdk.onInAppWillDismiss = [](const std::string& m) {
        Relay("iamWillDismiss", "OneSignal => IAM will dismiss: ", m);
    };
    sdk.onInAppDidDismiss = [](const std::string& m) { Relay("iamDidDismiss", "OneSignal => IAM did dismiss: ", m); };
    sdk.onInAppTriggeredAction = [](const std::string& a) {
        Relay("triggered action", "OneSignal => IAM triggered action: ", a);
    };
    // Wrapped directly and not through Relay, because the log line is built with Log::Format; the
    // module still gets the bare permission text under the same event name.
    sdk.onPermissionChanged = SafeCallback("notificationPermissionChanged", [](const std::string& permission) {
        Log::Info(Log::Format("OneSignal => Notification Permissions changed to: {0}", permission));
        OneSignalEvent("notificationPermissionChanged", permission);
    });
    sdk.onPushStateChanged = [](const std::string& s) {
        Relay("pushStateChanged", "OneSignal => Push state changed to: ", s);
    };
    sdk.onEmailStateChanged = [](const std::string& s) {
        Relay("emailStateChanged", "OneSignal => Email state changed to: ", s);
    };
    sdk.onSmsStateChanged = [](const std::string& s) {
        Relay("smsStateChanged", "OneSignal => MS state changed to: ", s);
    };
}

// Before the start the answer is a marker followed by the device identifier, which is "" off
// Android, leaving the marker alone. After the start it is the SDK's own id, or "" while there is
// none, so callers must be ready for all three forms.
std::string SDKInstance::GetOneSPushUserId() {
    if (!OneSignalInited) return "NULL_OneS_UserId_" + AppCallJava::GetDeviceUID();
    return Vendors::Push().PushUserId().value_or("");
}

void SDKInstance::SetOneSExternalUserId(const std::string& externalId) {
    if (!OneSignalInited) return;
    Log::Info("OneSignal => Calling SetExternalUserId(<b>" + externalId + "</b>) and awaiting result...");
    // The outcome is only logged: the method returns nothing, so its caller cannot tell a refused
    // id from an accepted one.
    Vendors::Push().SetExternalUserId(externalId, SafeCallback("OneSignal.SetExternalUserId", [](bool succeeded) {
                                          if (succeeded)
                                              Log::Info("OneSignal => SetExternalUserId succeeded");
                                          else
                                              Log::Error("OneSignal => SetExternalUserId failed");
                                      }));
}

// Tags set before InitOneSignal has run are dropped, not queued; the caller has to send them again
// afterwards. The same holds for SendOneSTags.
void SDKInstance::SendOneSTag(const std::string& key, const std::string& value) {
    if (OneSignalInited) Vendors::Push().SendTags({{key, value}});
}

void SDKInstance::SendOneSTags(const std::map<std::string, std::string>& tags) {
    if (OneSignalInited) Vendors::Push().SendTags(tags);
}

void SDKInstance::OneSignalPromptForPush() {
    Log::Info("OneSignal => Calling PromptForPushNotificationsWithUserResponse and awaiting result...");
    Vendors::Push().PromptForPushNotifications(SafeCallback(
        "OneSignal.PromptForPushNotifications",
        [](const std::string& permission) { Log::Info(Log::Format("Prompt completed with {0}", permission)); }));
}

void SDKInstance::SendOneSPushToSelf() {
    if (!OneSignalInited) return;
    const std::time_t now = std::time(nullptr);
    // Local 12-hour time without separators or AM/PM: 14:05:09 gives "020509". It goes into both
    // the log and the message, so a received push can be matched to its log line.
    const std::string stamp = FormatTime(now, false, "%I%M%S");
    Log::Info("OneSignal => Sending push notification to this device via PostNotification... " + stamp);
    Json notification = Json::object();
    notification["contents"] = Json::object({{"en", "Test Message: " + stamp}});
    // Addresses this device alone. With no push user id yet, the list holds one empty text and the
    // request is still posted.
    notification["include_player_ids"] = Json::array({Vendors::Push().PushUserId().value_or("")});
    // Schedules delivery 30 seconds ahead, written in UTC. The "-" in %-d and %-I drops the
    // leading zero: with now at 0 this gives "Thursday, January 1, 1970 12:00:30 AM".
    notification["send_after"] = FormatTime(now + 30, true, "%A, %B %-d, %Y %-I:%M:%S %p");
    Vendors::Push().PostNotification(
        platform::ToJsonText(notification),
        SafeCallback("OneSignal.PostNotification", [](std::optional<std::string> answer) {
            // The answer is written again, compact; one that is not JSON cannot be.
            const auto result = platform::TryParseJson(answer.value_or(""));
            // A missing answer was parsed as an empty text, which is not JSON, so it ends in the
            // same log line as an unreadable one.
            if (answer && result)
                Log::Info("OneSignal => Notification sent with result <b>" + platform::ToJsonText(*result) + "</b>");
            else
                Log::Info("OneSignal => Could not serialize result of PostNotification");
        }));
}

// A one-way switch: the first call turns the requirement on, and a later one finds it on, logs an
// error and changes nothing. It does not look at OneSignalInited, so it can also run before
// InitOneSignal.
void SDKInstance::SetOneSRequiresPrivacyConsent() {
    auto& sdk = Vendors::Push();
    if (sdk.RequiresPrivacyConsent()) {
        Log::Error("Cannot toggle RequiresPrivacyConsent from TRUE to FALSE");
        return;
    }
    Log::Info(Log::Format("Toggling RequiresPrivacyConsent to <b>{0}</b>", true));
    sdk.SetRequiresPrivacyConsent(true);
}

}  // namespace Redizad
