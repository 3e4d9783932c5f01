#include "shell/sdk/SDKInstance.h"

#include "platform/engine/Log.h"
#include "shell/sdk/AppCallJava.h"

namespace Redizad {

int SDKInstance::GetAppBuildCode() {
    if (appBuildCode < 1) appBuildCode = AppCallJava::GetAppBuildCode();
    return appBuildCode;
}

void SDKInstance::InitBugly() { ++initBuglyCalls; }

void SDKInstance::SetBuglyUserId(const std::string& userId) { buglyUserId = userId; }

void SDKInstance::InitThinkingAnalytics(std::int64_t serverMilliseconds) {
    thinkingAnalyticsMilliseconds = serverMilliseconds;
}

void SDKInstance::ResetForTests() {
    CurrentRegionName.clear();
    CurrentRegionNativeName.clear();
    CurrentRegionDisplayName.clear();
    CurrentRegionEnglishName.clear();
    OnSDKInited = nullptr;
    initBuglyCalls = 0;
    buglyUserId.clear();
    thinkingAnalyticsMilliseconds = 0;
    appBuildCode = 0;
}

void SDKInstance::OnStart() {
    if (!OnSDKInited) {
        platform::Log::Error("SDKInstance: OnSDKInited is not set; the module host will not be added");
        return;
    }
    OnSDKInited(0);
}

}  // namespace Redizad
