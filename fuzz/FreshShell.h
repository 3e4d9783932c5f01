#pragma once
// For targets that run the whole shell per input: every component type registered, and an engine of
// the input's own on fresh folders with the shell's process-wide state reset around it, so that one
// input replays alone exactly as it ran in a long fuzzing run.
#include <memory>

namespace platform {
class Engine;
class FakeAppPlugin;
}  // namespace platform

namespace rzfuzz {

// Registers every component type the desktop host registers (once per process; later calls do
// nothing). The screenshot tool's captures go to a scratch folder.
void RegisterEveryComponentType();

// The shell as a fresh process finds it: process-wide state reset, the recording SDK stand-ins, an
// engine on empty package and home folders with two worker threads, the stand-in app plug-in and
// the pointer event system. The destructor ends the engine and resets the state again.
class FreshShell final {
public:
    FreshShell();
    ~FreshShell();
    FreshShell(const FreshShell&) = delete;
    FreshShell& operator=(const FreshShell&) = delete;
    platform::Engine& Engine() { return *engine; }

private:
    std::unique_ptr<platform::Engine> engine;
    std::unique_ptr<platform::FakeAppPlugin> plugin;
};

}  // namespace rzfuzz
