#pragma once
// The "client_log" analytics record of the request and step watchdogs, and the one road it takes to the
// analytics service. Keys are added in the order "type", "id", "succ", "used_time", "info"; the
// analytics call puts its event-name prefix in front of the name and adds "AppType" after these keys.
#include <functional>
#include <optional>
#include <string>

#include "platform/json/Json.h"

namespace Redizad::NetWork {

class ClientLog final {
public:
    static constexpr const char* kEventName = "client_log";

    // `used_time` is left out when unset (step reports carry none).
    static platform::Json Make(const std::string& type, const std::string& id, bool succ,
                               std::optional<float> used_time, const std::string& info);
    // Hands the record to the analytics service (SDKInstance::SendTAEvent) under "client_log".
    static void Send(const platform::Json& record);

    // Replaces the analytics call (event name, properties) when set; tests install a recorder.
    static inline std::function<void(const std::string& name, const platform::Json& properties)> sendTAEvent;
};

// 32 random characters from "0123456789abcdefghijklmnopqrstuvwxyz": the id of one watched record.
std::string NewRecordId();

}  // namespace Redizad::NetWork
