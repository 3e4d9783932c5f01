#pragma once
// The outside services' SDKs of this process. Each slot holds the SDK the shell calls; on the desktop and
// in tests these are the recording stand-ins, installed fresh by UseRecording().
#include <memory>

#include "platform/vendor/AdsSdk.h"
#include "platform/vendor/AnalyticsSdk.h"
#include "platform/vendor/AttributionSdk.h"
#include "platform/vendor/CrashReportSdk.h"
#include "platform/vendor/PushSdk.h"
#include "platform/vendor/SocialSdk.h"

namespace platform {

struct RecordingVendors {
    RecordingAttributionSdk& attribution;
    RecordingPushSdk& push;
    RecordingAdsSdk& ads;
    RecordingSocialSdk& social;
    RecordingAnalyticsSdk& analytics;
    RecordingCrashReportSdk& crashReports;
};

class Vendors final {
public:
    // Recording stand-ins until something else is installed.
    static AttributionSdk& Attribution();
    static PushSdk& Push();
    static AdsSdk& Ads();
    static SocialSdk& Social();
    static AnalyticsSdk& Analytics();
    static CrashReportSdk& CrashReports();

    // Replaces every slot with a fresh recording stand-in and returns them. References to the old SDKs
    // become invalid.
    static RecordingVendors UseRecording();

    static void Install(std::unique_ptr<AttributionSdk> sdk);
    static void Install(std::unique_ptr<PushSdk> sdk);
    static void Install(std::unique_ptr<AdsSdk> sdk);
    static void Install(std::unique_ptr<SocialSdk> sdk);
    static void Install(std::unique_ptr<AnalyticsSdk> sdk);
    static void Install(std::unique_ptr<CrashReportSdk> sdk);
};

}  // namespace platform
