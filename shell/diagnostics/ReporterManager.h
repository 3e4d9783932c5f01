#pragma once
// Shows the in-game log viewer only in test builds.
// NOTE: keeps the requested state; the viewer itself is attached by the full implementation.
namespace Redizad {

class ReporterManager final {
public:
    static void SetReporterShow(bool show);
    static bool IsReporterShown() { return shown; }
    static void ResetForTests() { state = State{}; }

private:
    // Process-wide values with their initial values, named once; tests reset them with `state = State{}`.
    struct State {
        bool shown = false;
    };
    static State state;
    static inline bool& shown = state.shown;
};

inline ReporterManager::State ReporterManager::state;

}  // namespace Redizad
