#pragma once
// The SDK orchestrator: the one component through which the shell reaches the outside services. It is
// added to MainHostObject by EnterpointSelecter and reports back through the static OnSDKInited.
// NOTE: boot-time surface only so far (region facts, build code, crash-report and analytics start);
// the services themselves are started by the full orchestrator.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/engine/Component.h"

namespace Redizad {

using OnSDKInitedCallBack = std::function<void(int state)>;

class SDKInstance : public platform::Component {
public:
    // Region of the device, published once per process by Starter::InitCurrentRegion.
    static inline std::string CurrentRegionName;
    static inline std::string CurrentRegionNativeName;
    static inline std::string CurrentRegionDisplayName;
    static inline std::string CurrentRegionEnglishName;

    // Set by the selector before the component is added; called once the services are started.
    static inline OnSDKInitedCallBack OnSDKInited;

    // The app build code: cached once positive, asked of the native bridge while it is not.
    static int GetAppBuildCode();

    static void InitBugly();
    static void SetBuglyUserId(const std::string& userId);
    static void InitThinkingAnalytics(std::int64_t serverMilliseconds);

    // Calls recorded for tests of the boot order.
    static inline int initBuglyCalls = 0;
    static inline std::string buglyUserId;
    static inline std::int64_t thinkingAnalyticsMilliseconds = 0;
    static void ResetForTests();

    void OnStart() override;

private:
    static inline int appBuildCode = 0;
};

}  // namespace Redizad
