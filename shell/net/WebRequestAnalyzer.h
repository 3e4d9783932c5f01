#pragma once
// Watches named network requests: an overdue request is reported first_time + 1 seconds after Add and
// then every space_time seconds until Remove, which reports the success. Records are process-wide and
// main-thread only; reports are issued by the frame step of a WebRequestAnalyzer component in the
// scene (without one, only the success reports are sent). At most kMaxRecords requests are watched at
// once; the text gathered by AddInfo between two reports is kept within kMaxRecordInfoBytes
// (ClientLog.h), and the over-time callback's text within as much again: whatever the module adds, the
// records, their log lines and reports stay bounded.
#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/RepeatedLines.h"
#include "platform/engine/Component.h"

namespace Redizad::NetWork {

class WebRequestAnalyzer : public platform::Component {
public:
    using OverTimeInvoke = std::function<std::string()>;
    static constexpr std::size_t kMaxRecords = 256;

    struct Analyzer {
        std::string type;
        std::string Id;
        OverTimeInvoke GetOverTimeInfo;
        float startTime = 0;
        float endTime = 0;
        float spaceTime = 0;
        bool TA = true;
        std::string info;
        bool infoCut = false;  // `info` reached its bound: what comes until the next report is dropped

        float UsedTime() const;
        // `info` cut to its first 1024 characters, never inside one.
        std::string safeInfo() const;
    };

    // Starts watching `_type`; a type already watched keeps its first record. A space_time of 0 means
    // first_time. With kMaxRecords watched already, the type is not watched (a warning says so).
    static void Add(const std::string& _type, float first_time, float space_time, OverTimeInvoke _call);
    // Appends to the watched record's detail text; nothing for a type not watched.
    static void AddInfo(const std::string& _type, const std::string& _info);
    // Ends the watch with a success report carrying `_info`; nothing for a type not watched.
    static void Remove(const std::string& _type, const std::string& _info);
    // Issues the overdue reports that are due; run once per frame by the component. The over-time
    // callbacks and the analytics service may add and remove records (their own included) meanwhile:
    // what is added is seen from the next step on, what is removed gets no report.
    static void Step();

    static bool IsWatching(const std::string& _type) { return analyzers.count(_type) != 0; }
    static const std::vector<Analyzer>& Records() { return analyzerList; }
    static void ResetForTests();

    void OnFrame() override { Step(); }

private:
    // Process-wide values with their initial values, named once; tests reset them with `state = State{}`.
    struct State {
        std::set<std::string> analyzers;
        std::vector<Analyzer> analyzerList;
        platform::RepeatedLines refusals;  // the warnings of Add calls past kMaxRecords
    };
    static State state;
    static inline std::set<std::string>& analyzers = state.analyzers;
    static inline std::vector<Analyzer>& analyzerList = state.analyzerList;
    static Analyzer* Find(const std::string& id);
    static void AppendInfo(Analyzer& record, std::string_view more);
};

inline WebRequestAnalyzer::State WebRequestAnalyzer::state;

}  // namespace Redizad::NetWork
