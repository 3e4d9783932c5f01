#include "shell/net/ClientLog.h"

#include <random>
#include <string_view>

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

std::string NewRecordId() {
    static constexpr std::string_view kTable = "0123456789abcdefghijklmnopqrstuvwxyz";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kTable.size() - 1);
    std::string id(32, '0');
    for (char& ch : id) ch = kTable[pick(generator)];
    return id;
}

}  // namespace Redizad::NetWork
