#pragma once
// Frame-rate and version label of test builds.
// NOTE: records the request; the label component is created by the full implementation.
namespace Redizad {

class FPSTool final {
public:
    static void OpenFpsTool();
    static int OpenCalls() { return openCalls; }
    static void ResetForTests() { state = State{}; }

private:
    // Process-wide values with their initial values, named once; tests reset them with `state = State{}`.
    struct State {
        int openCalls = 0;
    };
    static State state;
    static inline int& openCalls = state.openCalls;
};

inline FPSTool::State FPSTool::state;

}  // namespace Redizad
