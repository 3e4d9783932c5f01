/*
 * Keeps one SDK object per outside service for the whole process and hands out references to them.
 * The accessors, UseRecording() and the Install() overloads all work on the same static set of
 * slots, so a replacement is seen by the next accessor call, while a reference fetched earlier
 * dangles.
 */
#include "platform/vendor/Vendors.h"

namespace platform {

namespace {
struct Slots {
    std::unique_ptr<AttributionSdk> attribution = std::make_unique<RecordingAttributionSdk>();
    std::unique_ptr<PushSdk> push = std::make_unique<RecordingPushSdk>();
    std::unique_ptr<AdsSdk> ads = std::make_unique<RecordingAdsSdk>();
    std::unique_ptr<SocialSdk> social = std::make_unique<RecordingSocialSdk>();
    std::unique_ptr<AnalyticsSdk> analytics = std::make_unique<RecordingAnalyticsSdk>();
    std::unique_ptr<CrashReportSdk> crashReports = std::make_unique<RecordingCrashReportSdk>();
};
// Built on first use, which spares callers any dependence on the order of static initialisation
// across translation units.
Slots& TheSlots() {
    static Slots slots;
    return slots;
}
}  // namespace

AttributionSdk& Vendors::Attribution() { return *TheSlots().attribution; }
PushSdk& Vendors::Push() { return *TheSlots().push; }
AdsSdk& Vendors::Ads() { return *TheSlots().ads; }
SocialSdk& Vendors::Social() { return *TheSlots().social; }
AnalyticsSdk& Vendors::Analytics() { return *TheSlots().analytics; }
CrashReportSdk& Vendors::CrashReports() { return *TheSlots().crashReports; }

RecordingVendors Vendors::UseRecording() {
    auto attribution = std::make_unique<RecordingAttributionSdk>();
    auto push = std::make_unique<RecordingPushSdk>();
    auto ads = std::make_unique<RecordingAdsSdk>();
    auto social = std::make_unique<RecordingSocialSdk>();
    auto analytics = std::make_unique<RecordingAnalyticsSdk>();
    auto crash = std::make_unique<RecordingCrashReportSdk>();
    // The references point at the heap objects themselves, so they stay valid when ownership moves
    // into the slots below.
    RecordingVendors out{*attribution, *push, *ads, *social, *analytics, *crash};
    Slots& s = TheSlots();
    s.attribution = std::move(attribution);
    s.push = std::move(push);
    s.ads = std::move(ads);
    s.social = std::move(social);
    s.analytics = std::move(analytics);
    s.crashReports = std::move(crash);
    return out;
}

// Each overload takes ownership and destroys the SDK that was in the slot. The pointer must not be
// null, since the accessors dereference the slot without a check.
void Vendors::Install(std::unique_ptr<AttributionSdk> sdk) { TheSlots().attribution = std::move(sdk); }
void Vendors::Install(std::unique_ptr<PushSdk> sdk) { TheSlots().push = std::move(sdk); }
void Vendors::Install(std::unique_ptr<AdsSdk> sdk) { TheSlots().ads = std::move(sdk); }
void Vendors::Install(std::unique_ptr<SocialSdk> sdk) { TheSlots().social = std::move(sdk); }
void Vendors::Install(std::unique_ptr<AnalyticsSdk> sdk) { TheSlots().analytics = std::move(sdk); }
void Vendors::Install(std::unique_ptr<CrashReportSdk> sdk) { TheSlots().crashReports = std::move(sdk); }

}  // namespace platform
