#pragma once
// Frame-rate and version label of test builds.
// NOTE: records the request; the label component is created by the full implementation.
namespace Redizad {

class FPSTool final {
public:
    static void OpenFpsTool();
    static int OpenCalls() { return openCalls; }
    static void ResetForTests() { openCalls = 0; }

private:
    static inline int openCalls = 0;
};

}  // namespace Redizad
