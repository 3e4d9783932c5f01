#pragma once
// Shows the in-game log viewer only in test builds.
// NOTE: keeps the requested state; the viewer itself is attached by the full implementation.
namespace Redizad {

class ReporterManager final {
public:
    static void SetReporterShow(bool show);
    static bool IsReporterShown() { return shown; }
    static void ResetForTests() { shown = false; }

private:
    static inline bool shown = false;
};

}  // namespace Redizad
