/*
 * Keeps a process-wide list of open steps, each with a deadline, and turns each one into a success
 * or failure report. New appends a record, Set changes its detail text, and Remove or OnFrame
 * takes it out and sends its report through ClientLog.
 */
#include "shell/net/ActionStepAnalyzer.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "shell/net/ClientLog.h"

namespace Redizad::NetWork {

void ActionStepAnalyzer::New(const std::string& _type, float wait_time) {
    if (analyzerList.size() >= kMaxRecords) {
        WarnOncePerRun(state.refusals, platform::Log::Format(
            "ActionStepAnalyzer: {0} steps are open already; more are not watched until some end", kMaxRecords));
        return;
    }
    EndWarningRun(state.refusals);
    // The deadline is absolute: New at time 10 with a wait of 5 stores 15, and the first frame
    // step at 15 or later reports it.
    analyzerList.push_back({NewRecordId(), _type, platform::Engine::Get().Time() + wait_time, {}});
}

void ActionStepAnalyzer::Set(const std::string& _type, const std::string& _info) {
    for (auto& record : analyzerList) {
        if (record.type == _type) {
            record.info = CutRecordInfo(_info);
            return;
        }
    }
}

// The deadline is not checked here, so an overdue step that no frame step has collected yet still
// ends as a success. Without an open step of the type, nothing is sent.
void ActionStepAnalyzer::Remove(const std::string& _type, const std::string& _info) {
    const auto it = std::find_if(analyzerList.begin(), analyzerList.end(),
                                 [&](const Analyzer& r) { return r.type == _type; });
    if (it == analyzerList.end()) return;
    const std::string info = CutRecordInfo(_info);
    const platform::Json report = ClientLog::Make(it->type, it->Id, true, std::nullopt, info);
    // Erased before anything leaves this class: the analytics service may call back into it.
    analyzerList.erase(it);
    ClientLog::Send(report);
    platform::Log::Info("<color=green>ActionStepAnalyzer: type:" + _type + ", info:" + info + "</color>");
}

void ActionStepAnalyzer::OnFrame() {
    if (analyzerList.empty()) return;
    const float now = platform::Engine::Get().Time();
    std::vector<Analyzer> due;
    for (const auto& record : analyzerList) {
        if (record.endTime <= now) {
            due.push_back(record);
            removeAnalyzerList.push_back(record.Id);
        }
    }
    // Matches by Id because steps of the same type can have different deadlines, and those not yet
    // due must stay.
    std::erase_if(analyzerList, [&](const Analyzer& r) {
        return std::find(removeAnalyzerList.begin(), removeAnalyzerList.end(), r.Id) != removeAnalyzerList.end();
    });
    removeAnalyzerList.clear();
    for (const auto& record : due) {
        ClientLog::Send(ClientLog::Make(record.type, record.Id, false, std::nullopt, record.info));
        platform::Log::Warning("ActionStepAnalyzer: type:" + record.type + ", info:" + record.info);
    }
}

}  // namespace Redizad::NetWork
