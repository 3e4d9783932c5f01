#include "shell/net/WebRequestAnalyzer.h"

#include <algorithm>
#include <optional>

#include "platform/core/Utf8.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "shell/net/ClientLog.h"

namespace Redizad::NetWork {

namespace {
float Now() { return platform::Engine::Get().Time(); }
}  // namespace

float WebRequestAnalyzer::Analyzer::UsedTime() const { return Now() - startTime; }

void WebRequestAnalyzer::Add(const std::string& _type, float first_time, float space_time, OverTimeInvoke _call) {
    if (analyzers.count(_type) != 0) return;
    if (analyzerList.size() >= kMaxRecords) {
        WarnOncePerRun(state.refusals, platform::Log::Format(
            "WebRequestAnalyzer: {0} requests are watched already; more are not watched until some end", kMaxRecords));
        return;
    }
    EndWarningRun(state.refusals);
    Analyzer record;
    record.type = _type;
    record.Id = NewRecordId();
    record.GetOverTimeInfo = std::move(_call);
    record.startTime = Now();
    record.TA = true;
    record.endTime = record.startTime + first_time + 1;
    record.spaceTime = space_time != 0 ? space_time : first_time;
    analyzers.insert(_type);
    analyzerList.push_back(std::move(record));
}

void WebRequestAnalyzer::AppendInfo(Analyzer& record, std::string_view more) {
    if (record.infoCut) return;
    const std::size_t room = kMaxRecordInfoBytes - record.info.size();
    if (more.size() <= room) {
        record.info.append(more);
        return;
    }
    record.info.append(platform::Utf8PrefixBytes(more, room)).append(kRecordInfoCut);
    record.infoCut = true;
}

void WebRequestAnalyzer::AddInfo(const std::string& _type, const std::string& _info) {
    if (analyzers.count(_type) == 0) return;
    for (auto& record : analyzerList) {
        if (record.type == _type) {
            AppendInfo(record, _info);
            return;
        }
    }
}

void WebRequestAnalyzer::Remove(const std::string& _type, const std::string& _info) {
    if (analyzers.erase(_type) == 0) return;
    const auto it = std::find_if(analyzerList.begin(), analyzerList.end(),
                                 [&](const Analyzer& r) { return r.type == _type; });
    if (it == analyzerList.end()) return;
    const std::string info = CutRecordInfo(_info);
    std::optional<platform::Json> report;
    if (it->TA) report = ClientLog::Make(it->type, it->Id, true, it->UsedTime(), info);
    // Erased before anything leaves this class: the analytics service may call back into it.
    analyzerList.erase(it);
    if (report) ClientLog::Send(*report);
    platform::Log::Info("<color=green>WebRequestAnalyzer: succ type:" + _type + "; info:" + info + "</color>");
}

std::string WebRequestAnalyzer::Analyzer::safeInfo() const {
    return std::string(platform::Utf8PrefixChars(info, 1024));
}

WebRequestAnalyzer::Analyzer* WebRequestAnalyzer::Find(const std::string& id) {
    const auto it = std::find_if(analyzerList.begin(), analyzerList.end(), [&](const Analyzer& r) { return r.Id == id; });
    return it == analyzerList.end() ? nullptr : &*it;
}

void WebRequestAnalyzer::Step() {
    const float now = Now();
    // The records due now, by id: a call that leaves this class (the over-time callback, the analytics
    // service) may add or remove records and move the others, so a record is looked up again after
    // each, and one that is gone gets no report.
    std::vector<std::string> due;
    for (const auto& record : analyzerList) {
        if (record.endTime <= now) due.push_back(record.Id);
    }
    for (const auto& id : due) {
        Analyzer* record = Find(id);
        if (!record) continue;
        if (record->GetOverTimeInfo) {
            const OverTimeInvoke call = record->GetOverTimeInfo;  // a copy: the call may remove its record
            const std::string extra = call();
            record = Find(id);
            if (!record) continue;
            // The status of the moment, after whatever was gathered: kept even when that filled the
            // detail text, within a bound of its own.
            record->info.append(CutRecordInfo(extra));
        }
        record->endTime += record->spaceTime;
        const std::string line = platform::Log::Format("WebRequestAnalyzer: type={0}; id={1}; usedTime={2}; info={3}",
                                                       record->type, record->Id, record->UsedTime(), record->info);
        std::optional<platform::Json> report;
        if (record->TA) report = ClientLog::Make(record->type, record->Id, false, record->UsedTime(), record->safeInfo());
        record->info.clear();
        record->infoCut = false;
        platform::Log::Warning(line);
        if (report) ClientLog::Send(*report);
    }
}

void WebRequestAnalyzer::ResetForTests() { state = State{}; }

}  // namespace Redizad::NetWork
