/*
 * Keeps a set of watched names beside a list of records, and turns a record whose deadline has
 * passed into a warning and a failure report. Add puts a name in both containers and Remove takes
 * it out of both: the set answers the duplicate check, the list holds the timing. Step compares
 * the list with the engine's clock, and text from AddInfo waits in its record until the next
 * overdue report uses it up.
 */
#include "shell/net/WebRequestAnalyzer.h"

#include <algorithm>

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
    Analyzer record;
    record.type = _type;
    record.Id = NewRecordId();
    record.GetOverTimeInfo = std::move(_call);
    record.startTime = Now();
    record.TA = true;
    // Added at 100 with first_time 5 and space_time 3, a record falls due at 106, then at 109 and
    // 112.
    record.endTime = record.startTime + first_time + 1;
    record.spaceTime = space_time != 0 ? space_time : first_time;
    analyzers.insert(_type);
    analyzerList.push_back(std::move(record));
}

void WebRequestAnalyzer::AddInfo(const std::string& _type, const std::string& _info) {
    if (analyzers.count(_type) == 0) return;
    for (auto& record : analyzerList) {
        if (record.type == _type) {
            record.info += _info;
            return;
        }
    }
}

void WebRequestAnalyzer::Remove(const std::string& _type, const std::string& _info) {
    if (analyzers.erase(_type) == 0) return;
    const auto it = std::find_if(analyzerList.begin(), analyzerList.end(),
                                 [&](const Analyzer& r) { return r.type == _type; });
    if (it == analyzerList.end()) return;
    if (it->TA) ClientLog::Send(ClientLog::Make(it->type, it->Id, true, it->UsedTime(), _info));
    analyzerList.erase(it);
    platform::Log::Info("<color=green>WebRequestAnalyzer: succ type:" + _type + "; info:" + _info + "</color>");
}

std::string WebRequestAnalyzer::Analyzer::safeInfo() const {
    return std::string(platform::Utf8PrefixChars(info, 1024));
}

void WebRequestAnalyzer::Step() {
    const float now = Now();
    // By index: a callback or the analytics service may add records while we iterate.
    for (std::size_t i = 0; i < analyzerList.size(); ++i) {
        if (analyzerList[i].endTime > now) continue;
        if (analyzerList[i].GetOverTimeInfo) {
            // The callback may grow the list and so move the records, so its answer lands in a
            // local and the record is looked up by index again.
            std::string extra = analyzerList[i].GetOverTimeInfo();
            analyzerList[i].info += extra;
        }
        Analyzer& record = analyzerList[i];
        // Counts on from the old deadline, one interval per call. After a stall to 113 with a
        // deadline of 106 and an interval of 3, three successive frames each report once, until
        // the deadline is 115.
        record.endTime += record.spaceTime;
        platform::Log::Warning(platform::Log::Format("WebRequestAnalyzer: type={0}; id={1}; usedTime={2}; info={3}",
                                                     record.type, record.Id, record.UsedTime(), record.info));
        // Built before the text is cleared and before Send, which may add records and leave
        // `record` dangling.
        const platform::Json report = ClientLog::Make(record.type, record.Id, false, record.UsedTime(), record.safeInfo());
        analyzerList[i].info.clear();
        if (analyzerList[i].TA) ClientLog::Send(report);
    }
}

void WebRequestAnalyzer::ResetForTests() { state = State{}; }

}  // namespace Redizad::NetWork
