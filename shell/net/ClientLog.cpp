/*
 * Builds the watchdogs' analytics records and sends them, and bounds the texts and warnings that
 * go with them. Make only assembles the JSON; Send picks the installed hook or, without one, the
 * SDK. The two warning helpers keep no state of their own: the caller owns the run they work on.
 */
#include "shell/net/ClientLog.h"

#include "platform/core/Utf8.h"
#include "platform/engine/Log.h"
#include "shell/boot/Utils.h"
#include "shell/sdk/SDKInstance.h"

namespace Redizad::NetWork {

platform::Json ClientLog::Make(const std::string& type, const std::string& id, bool succ,
                               std::optional<float> used_time, const std::string& info) {
    platform::Json record = platform::Json::object();
    record["type"] = type;
    record["id"] = id;
    record["succ"] = succ;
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

std::string CutRecordInfo(std::string_view info) {
    if (info.size() <= kMaxRecordInfoBytes) return std::string(info);
    // The marker comes on top of the limit: at most 16384 bytes of text plus 25 of marker, 16409
    // in all.
    return std::string(platform::Utf8PrefixBytes(info, kMaxRecordInfoBytes)).append(kRecordInfoCut);
}

void WarnOncePerRun(platform::RepeatedLines& runs, const std::string& line) {
    const auto out = runs.Add(line);
    // The summary belongs to the run that this line has just ended, so it is written ahead of the
    // new line.
    if (out.summary) platform::Log::Warning(*out.summary);
    if (out.line) platform::Log::Warning(*out.line);
}

void EndWarningRun(platform::RepeatedLines& runs) {
    if (const auto summary = runs.Flush()) platform::Log::Warning(*summary);
}

std::string NewRecordId() { return Utils::CreateRandomIds(32); }

}  // namespace Redizad::NetWork
