#pragma once
// Watches named network requests: an overdue request is reported first_time + 1 seconds after Add and
// then every space_time seconds until Remove, which reports the success. Records are process-wide and
// main-thread only; reports are issued by the frame step of a WebRequestAnalyzer component in the
// scene (without one, only the success reports are sent).
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/engine/Component.h"

namespace Redizad::NetWork {

class WebRequestAnalyzer : public platform::Component {
public:
    using OverTimeInvoke = std::function<std::string()>;

    struct Analyzer {
        std::string type;
        std::string Id;
        OverTimeInvoke GetOverTimeInfo;
        float startTime = 0;
        float endTime = 0;
        float spaceTime = 0;
        bool TA = true;
        std::string info;

        float UsedTime() const;
        // `info` cut to its first 1024 characters, never inside one.
        std::string safeInfo() const;
    };

    // Starts watching `_type`; a type already watched keeps its first record. A space_time of 0 means
    // first_time.
    static void Add(const std::string& _type, float first_time, float space_time, OverTimeInvoke _call);
    // Appends to the watched record's detail text; nothing for a type not watched.
    static void AddInfo(const std::string& _type, const std::string& _info);
    // Ends the watch with a success report carrying `_info`; nothing for a type not watched.
    static void Remove(const std::string& _type, const std::string& _info);
    // Issues the overdue reports that are due; run once per frame by the component.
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
    };
    static State state;
    static inline std::set<std::string>& analyzers = state.analyzers;
    static inline std::vector<Analyzer>& analyzerList = state.analyzerList;
};

inline WebRequestAnalyzer::State WebRequestAnalyzer::state;

}  // namespace Redizad::NetWork
