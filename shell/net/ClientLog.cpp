/*
 * Builds analytics records as JSON objects and passes them through one exit: the installed
 * replacement if there is one, otherwise the SDK, never both.
 */
#include "shell/net/ClientLog.h"

#include "shell/boot/Utils.h"
#include "shell/sdk/SDKInstance.h"

namespace Redizad::NetWork {

platform::Json ClientLog::Make(const std::string& type, const std::string& id, bool succ,
                               std::optional<float> used_time, const std::string& info) {
    platform::Json record = platform::Json::object();
    record["type"] = type;
    record["id"] = id;
    record["succ"] = succ;
    // Without a value the key is absent, not null or zero.
    if (used_time) record["used_time"] = *used_time;
    record["info"] = info;
    return record;
}

void ClientLog::Send(const platform::Json& record) {
    if (sendTAEvent) {
        sendTAEvent(kEventName, record);
    } else {
        SDKInstance::SendTAEvent(kEventName, record);
    }
}

std::string NewRecordId() { return Utils::CreateRandomIds(32); }

}  // namespace Redizad::NetWork
