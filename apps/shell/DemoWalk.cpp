/*
 * Reads a JSON list of steps and plays it against the running engine, one call per frame. Parse
 * checks the whole list up front, so a bad step is refused before any of them runs. Frame then
 * works on the current step, feeding presses and drags to the engine's input one phase at a time,
 * timing waits and saving pictures. Until steps search log lines that a sink collects under a
 * mutex, so Listen has to be called before those lines are written. The first failure ends the
 * walk for good.
 */
#include "apps/shell/DemoWalk.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/json/Json.h"
#include "platform/render/Renderer.h"
#include "platform/ui/UiRect.h"

namespace Redizad::Host {
namespace {

constexpr std::size_t kMaxSteps = DemoWalk::kMaxSteps;
constexpr std::size_t kMaxWalkBytes = DemoWalk::kMaxWalkBytes;
constexpr double kMaxStepSeconds = DemoWalk::kMaxStepSeconds;
constexpr double kDefaultUntilSeconds = 10;
constexpr double kDefaultHoldSeconds = 1;
// The log lines kept for the next Until step (older ones are dropped).
constexpr std::size_t kMaxSeenLines = 4096;
// A drag across an element: this many moves, one a frame.
constexpr int kScratchMoves = 12;

// Goes to stderr rather than through the log, so the walk's own messages cannot satisfy an Until
// step.
void Say(const std::string& line) { std::fprintf(stderr, "redizad-shell: walk: %s\n", line.c_str()); }

const char* Name(WalkStep::Kind kind) {
    switch (kind) {
        case WalkStep::Kind::Tap: return "tap";
        case WalkStep::Kind::Hold: return "hold";
        case WalkStep::Kind::Scratch: return "scratch";
        case WalkStep::Kind::Wait: return "wait";
        case WalkStep::Kind::Until: return "until";
        case WalkStep::Kind::Shot: return "shot";
    }
    return "?";
}

// A picture's name becomes a file name: letters, digits, '-' and '_' only.
bool IsPlainName(const std::string& name) {
    // The name is joined to the picture folder, so with dots and slashes refused the file lands
    // directly in that folder.
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

platform::Result<double> Seconds(const platform::Json& value, const std::string& where) {
    // Written as !(x >= 0) so that a NaN is refused along with negative numbers. Both 0 and 600
    // are accepted.
    if (!value.is_number() || !(value.get<double>() >= 0) || value.get<double>() > kMaxStepSeconds) {
        return platform::Error{where + ": seconds must be a number from 0 to " + std::to_string(int(kMaxStepSeconds))};
    }
    return value.get<double>();
}

}  // namespace

platform::Result<std::vector<WalkStep>> DemoWalk::Parse(std::string_view text) {
    auto parsed = platform::TryParseJson(text, {.maxBytes = kMaxWalkBytes, .maxDepth = 4, .maxObjectMembers = 8});
    if (!parsed) return platform::Error{"the walk does not parse: " + parsed.error().message};
    const platform::Json& doc = *parsed;
    if (!doc.is_object() || !doc.contains("steps") || !doc["steps"].is_array()) {
        return platform::Error{"the walk has no \"steps\" array"};
    }
    const platform::Json& list = doc["steps"];
    if (list.size() > kMaxSteps) return platform::Error{"the walk has more than " + std::to_string(kMaxSteps) + " steps"};
    std::vector<WalkStep> steps;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const platform::Json& item = list[i];
        const std::string where = "step " + std::to_string(i + 1);
        if (!item.is_object()) return platform::Error{where + ": not an object"};
        WalkStep step;
        // Counts how many kinds the object names: {"tap": "A", "wait": 1} gives 2 and an empty
        // object gives 0, and both are refused below. Without the count, the later kind in the
        // loop would silently win.
        int kinds = 0;
        for (const WalkStep::Kind kind : {WalkStep::Kind::Tap, WalkStep::Kind::Hold, WalkStep::Kind::Scratch, WalkStep::Kind::Wait,
                                          WalkStep::Kind::Until, WalkStep::Kind::Shot}) {
            if (!item.contains(Name(kind))) continue;
            ++kinds;
            step.kind = kind;
            const platform::Json& value = item[Name(kind)];
            if (kind == WalkStep::Kind::Wait) {
                auto seconds = Seconds(value, where);
                if (!seconds) return seconds.error();
                step.seconds = *seconds;
            } else if (!value.is_string() || value.get<std::string>().empty()) {
                return platform::Error{where + ": \"" + Name(kind) + "\" needs a text"};
            } else {
                step.target = value.get<std::string>();
            }
        }
        if (kinds != 1) return platform::Error{where + ": one of tap, hold, scratch, wait, until, shot expected"};
        if (step.kind == WalkStep::Kind::Shot && !IsPlainName(step.target)) {
            return platform::Error{where + ": a picture's name is letters, digits, '-' and '_' (64 at most)"};
        }
        if (step.kind == WalkStep::Kind::Until || step.kind == WalkStep::Kind::Hold) {
            // The default goes in first and a given "seconds" replaces it. For the other kinds a
            // "seconds" member is ignored; a Wait takes its time from its own value.
            step.seconds = step.kind == WalkStep::Kind::Until ? kDefaultUntilSeconds : kDefaultHoldSeconds;
            if (item.contains("seconds")) {
                auto seconds = Seconds(item["seconds"], where);
                if (!seconds) return seconds.error();
                step.seconds = *seconds;
            }
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

platform::Result<DemoWalk> DemoWalk::Load(const std::filesystem::path& file, std::filesystem::path shotDir) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return platform::Error{"cannot read the walk " + file.string()};
    // One byte more than the limit is asked for, so an oversized file reaches Parse as 262145
    // bytes and is refused there. Reading just the limit would cut the file short and hide that it
    // was too big. A shorter file is trimmed to what was really read.
    std::string text(kMaxWalkBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    auto steps = Parse(text);
    if (!steps) return platform::Error{file.string() + ": " + steps.error().message};
    return DemoWalk(std::move(steps).value(), std::move(shotDir));
}

DemoWalk::DemoWalk(std::vector<WalkStep> steps, std::filesystem::path shotDir)
    : steps(std::move(steps)), shotDir(std::move(shotDir)) {}

void DemoWalk::Listen() {
    // The sink captures the heap-allocated Seen, not this. Moving the DemoWalk hands over the
    // pointer but leaves the Seen where it is, so a sink registered before a move still writes to
    // the right place.
    Seen* into = seen.get();
    sink = platform::Log::AddSink([into](const platform::LogLine& line) {
        std::lock_guard lock(into->mutex);
        if (into->lines.size() >= kMaxSeenLines) into->lines.erase(into->lines.begin());
        into->lines.push_back(line.text);
    });
}

// Phase and time must both start from zero for each step, or a press would begin in the middle and
// a wait would end early.
void DemoWalk::Next() {
    ++current;
    phase = 0;
    stepSeconds = 0;
}

// A press (held for a Hold step's time) or a drag, one input event a frame through the engine's input;
// true once the release has had its frame.
bool DemoWalk::Press(platform::Engine& engine, const WalkStep& step) {
    const int moves = step.kind == WalkStep::Kind::Scratch ? kScratchMoves : 0;
    // The release has had its frame: the click has reached the game (which may have closed the screen).
    if (phase > moves + 1) return true;
    // Looked up again on each frame, so the press follows an element that moves. One that vanishes
    // before the release fails the walk; after the release this line is no longer reached.
    platform::SceneObject* object = engine.Find(step.target);
    platform::ui::UiRect* rect = object ? platform::ui::RectOf(*object) : nullptr;
    if (!rect) {
        failure = "step " + std::to_string(current + 1) + " (" + Name(step.kind) + "): no shown element at " + step.target;
        return false;
    }
    const auto c = rect->WorldCorners();
    const platform::Vec2 centre{(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2};
    platform::Input& input = engine.GetInput();
    // The drag runs through the element's middle, from a tenth of its width to nine tenths.
    const float width = std::abs(c[2].x - c[0].x);
    const auto along = [&](int i) {
        // For corners at x = 100 and x = 300 a drag starts at 120 (t = 0.1), is at 200 on phase 6
        // and ends at 280 on phase 12. A tap or hold has no moves and stays at t = 0.5, which also
        // avoids dividing by zero.
        const float t = moves == 0 ? 0.5f : 0.1f + 0.8f * static_cast<float>(i) / static_cast<float>(moves);
        return platform::Vec2{std::min(c[0].x, c[2].x) + width * t, centre.y};
    };
    if (phase == 0) {
        input.InjectMouseMove(along(0));
        input.InjectMouseButton(0, true);
    } else if (phase <= moves) {
        input.InjectMouseMove(along(phase));
    } else if (step.kind == WalkStep::Kind::Hold && stepSeconds < step.seconds) {
        // Phase stays at 1 while the button is held, so this branch repeats each frame until
        // enough time has passed. The time counts from the start of the step.
        return false;
    } else {
        // A tap releases on phase 1 and a drag on phase 13. The phase then goes one higher, and
        // the next call reports the press as finished.
        input.InjectMouseButton(0, false);
    }
    ++phase;
    return false;
}

DemoWalk::Status DemoWalk::Frame(platform::Engine& engine, platform::render::Renderer* renderer, double dt) {
    // A failure is kept, so later calls return Failed without touching the input again.
    if (!failure.empty()) return Status::Failed;
    if (current >= steps.size()) return Status::Done;
    const WalkStep& step = steps[current];
    stepSeconds += dt;
    switch (step.kind) {
        case WalkStep::Kind::Tap:
        case WalkStep::Kind::Hold:
        case WalkStep::Kind::Scratch:
            if (Press(engine, step)) {
                Say(std::string(Name(step.kind)) + " " + step.target);
                Next();
            }
            break;
        case WalkStep::Kind::Wait:
            if (stepSeconds >= step.seconds) Next();
            break;
        case WalkStep::Kind::Until: {
            // The sink may append from another thread, so the search and the erase happen under
            // one lock.
            std::lock_guard lock(seen->mutex);
            // Lines kept from before this step count too, so a text logged during the preceding
            // tap is still found. The search comes before the time check, so a line that arrives
            // on the last frame wins.
            const auto hit = std::find_if(seen->lines.begin(), seen->lines.end(),
                                          [&](const std::string& line) { return line.find(step.target) != std::string::npos; });
            if (hit != seen->lines.end()) {
                Say("reached \"" + step.target + "\"");
                // Drops the match and everything older. Two Until steps with the same text
                // therefore need two separate log lines.
                seen->lines.erase(seen->lines.begin(), hit + 1);
                Next();
            } else if (stepSeconds > step.seconds) {
                char within[32];
                std::snprintf(within, sizeof within, "%g", step.seconds);
                failure = "step " + std::to_string(current + 1) + " (until): \"" + step.target + "\" not logged within " +
                          within + " s";
            }
            break;
        }
        case WalkStep::Kind::Shot: {
            const std::filesystem::path file = shotDir / (step.target + ".png");
            if (!renderer) {
                Say("shot " + step.target + " skipped: no renderer");
            } else if (const auto saved = renderer->Render().SavePng(file); saved) {
                shots.push_back(file);
                Say("shot " + step.target + " " + file.string());
            } else {
                // Built before Next moves on, so the number is that of the failed shot, counted
                // from 1 as in Parse.
                failure = "step " + std::to_string(current + 1) + " (shot): " + saved.error().message;
            }
            Next();
            break;
        }
    }
    if (!failure.empty()) return Status::Failed;
    // Finishing the last step reports Done in the same frame, with no extra call needed.
    return current >= steps.size() ? Status::Done : Status::Running;
}

}  // namespace Redizad::Host
