#pragma once
// Watches named steps of a flow: a step still open at its deadline is reported once and forgotten;
// Remove before the deadline reports the success. Records are process-wide and main-thread only;
// deadlines are checked by the frame step of an ActionStepAnalyzer component in the scene. At most
// kMaxRecords steps are open at once, and each detail text is kept within kMaxRecordInfoBytes
// (ClientLog.h).
#include <cstddef>
#include <string>
#include <vector>

#include "platform/core/RepeatedLines.h"
#include "platform/engine/Component.h"

namespace Redizad::NetWork {

class ActionStepAnalyzer : public platform::Component {
public:
    struct Analyzer {
        std::string Id;
        std::string type;
        float endTime = 0;
        std::string info;
    };

    static constexpr std::size_t kMaxRecords = 256;

    // Starts a step with a deadline `wait_time` seconds from now; the same type may be watched twice.
    // With kMaxRecords open already, the step is not watched (a warning says so).
    static void New(const std::string& _type, float wait_time);
    // Replaces the first open step's detail text.
    static void Set(const std::string& _type, const std::string& _info);
    // Ends the first open step of the type with a success report.
    static void Remove(const std::string& _type, const std::string& _info);

    static const std::vector<Analyzer>& Records() { return analyzerList; }
    static void ResetForTests() { state = State{}; }

    // Reports and drops the steps past their deadline. The reports go out after the list is updated,
    // so the analytics service and the log may open and end steps meanwhile.
    void OnFrame() override;

private:
    // Process-wide values with their initial values, named once; tests reset them with `state = State{}`.
    struct State {
        std::vector<Analyzer> analyzerList;
        platform::RepeatedLines refusals;  // the warnings of New calls past kMaxRecords
    };
    static State state;
    static inline std::vector<Analyzer>& analyzerList = state.analyzerList;
    std::vector<std::string> removeAnalyzerList;  // ids of the steps reported in this frame
};

inline ActionStepAnalyzer::State ActionStepAnalyzer::state;

}  // namespace Redizad::NetWork
