// The upgrade-check answer as the update screen reads it: the record, the masked log text, and the
// service settings and festival ids it carries.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "shell/sdk/FestivalIdDictionary.h"
#include "shell/sdk/SDKInstance.h"
#include "shell/sdk/SDKKeyValues.h"
#include "shell/update/UpgradeResponse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Redizad;
    rzfuzz::SharedEngine();
    rzfuzz::ResetServiceState();
    const auto text = rzfuzz::Text(data, size);
    (void)NetWork::MaskSecrets(text);
    const auto response = NetWork::Response::ToObject<NetWork::UpgradeResponse>(text);
    if (!response || response->code != 0 || !response->data) return 0;
    SDKKeyValues::Init(response->data->sdk_config);
    FestivalIdDictionary::Init(response->data->ui_tags);
    SDKInstance::InitThinkingAnalytics(static_cast<long long>(response->time) * 1000);
    rzfuzz::ClearScene();
    return 0;
}
