#pragma once
// The "client_log" analytics record of the request and step watchdogs, the one road it takes to the
// analytics service, and the bounds both watchdogs keep. Keys are added in the order "type", "id",
// "succ", "used_time", "info"; the analytics call puts its event-name prefix in front of the name and
// adds "AppType" after these keys.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/RepeatedLines.h"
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

// The detail texts of watched records (gathered, set by the module, or given at removal) are kept up to
// this many bytes: whatever a caller appends, a record, its log line and its report stay bounded.
inline constexpr std::size_t kMaxRecordInfoBytes = 16 * 1024;
// What ends a detail text that was cut.
inline constexpr std::string_view kRecordInfoCut = " ... (cut at 16384 bytes)";
// `info` when it fits in kMaxRecordInfoBytes; otherwise its head, cut before a whole UTF-8 character,
// and kRecordInfoCut.
std::string CutRecordInfo(std::string_view info);

// A warning written through `runs`: the first of a run of equal ones is written, the others counted
// and summed up when the run ends (by another warning, or by EndWarningRun).
void WarnOncePerRun(platform::RepeatedLines& runs, const std::string& line);
void EndWarningRun(platform::RepeatedLines& runs);

// 32 random characters from "0123456789abcdefghijklmnopqrstuvwxyz": the id of one watched record.
std::string NewRecordId();

}  // namespace Redizad::NetWork
