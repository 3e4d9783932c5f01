#pragma once
// The demo's walk through the game: once the start-up is over, a list of steps read from a JSON file
// presses the game's buttons through the engine's input (the same path a finger takes: pointer events,
// the raycast, the button), waits for the game to log each screen's state, and saves one picture per
// screen. Every wait is bounded, so a screen that never comes fails the walk with its step named.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Result.h"
#include "platform/core/Signal.h"

namespace platform {
class Engine;
namespace render { class Renderer; }
}  // namespace platform

namespace Redizad::Host {

struct WalkStep {
    enum class Kind { Tap, Hold, Scratch, Wait, Until, Shot };
    Kind kind = Kind::Wait;
    std::string target;     // Tap, Hold, Scratch: the object's path; Until: the log text; Shot: the picture's name
    double seconds = 0;     // Hold, Wait: how long; Until: how long at most
};

class DemoWalk {
public:
    // A walk is a short script written by hand: a few hundred steps at most, each wait under ten minutes.
    static constexpr std::size_t kMaxSteps = 500;
    static constexpr std::size_t kMaxWalkBytes = 256 * 1024;
    static constexpr double kMaxStepSeconds = 600;
    // The walk's steps from a JSON document {"steps": [{"tap": PATH} | {"hold": PATH, "seconds": S} |
    // {"scratch": PATH} | {"wait": S} | {"until": TEXT, "seconds": S} | {"shot": NAME}, ...]}: a press
    // and release at the element's centre, a press held S seconds, a drag across its middle, a pause,
    // a wait of at most S seconds (10 by default) for a log line containing TEXT, a picture of the
    // screen. The error names the step.
    static platform::Result<std::vector<WalkStep>> Parse(std::string_view text);
    static platform::Result<DemoWalk> Load(const std::filesystem::path& file, std::filesystem::path shotDir);

    DemoWalk(std::vector<WalkStep> steps, std::filesystem::path shotDir);
    DemoWalk(DemoWalk&&) = default;

    enum class Status { Running, Done, Failed };
    // One frame of the walk, after the engine's frame of `dt` seconds; `renderer` takes the pictures
    // (nullptr: the shots are skipped and said so).
    Status Frame(platform::Engine& engine, platform::render::Renderer* renderer, double dt);
    const std::string& Failure() const { return failure; }
    // The pictures saved so far, in order.
    const std::vector<std::filesystem::path>& Shots() const { return shots; }
    // Starts listening to the log for the Until steps (from the moment the walk is loaded).
    void Listen();

private:
    bool Press(platform::Engine& engine, const WalkStep& step);
    void Next();

    std::vector<WalkStep> steps;
    std::filesystem::path shotDir;
    std::size_t current = 0;
    int phase = 0;             // frames spent on the current press or drag
    double stepSeconds = 0;    // time spent on the current step
    std::string failure;
    std::vector<std::filesystem::path> shots;
    struct Seen {
        std::mutex mutex;
        std::vector<std::string> lines;
    };
    std::unique_ptr<Seen> seen = std::make_unique<Seen>();
    platform::Subscription sink;
};

}  // namespace Redizad::Host
