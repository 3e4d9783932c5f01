// The demo's walk (the JSON steps redizad-shell --walk plays): `DemoWalk::Parse`, then the bounds every
// accepted walk keeps: at most kMaxSteps steps, a path or a text for each press and wait, seconds from
// 0 to kMaxStepSeconds, a picture's name that stays a plain file name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "apps/shell/DemoWalk.h"
#include "fuzz/FuzzSupport.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Redizad::Host::DemoWalk;
    using Redizad::Host::WalkStep;
    const auto steps = DemoWalk::Parse(rzfuzz::Text(data, size));
    if (!steps) {
        Check(!steps.error().message.empty());
        return 0;
    }
    Check(steps->size() <= DemoWalk::kMaxSteps);
    for (const WalkStep& step : *steps) {
        Check(step.seconds >= 0 && step.seconds <= DemoWalk::kMaxStepSeconds);
        if (step.kind != WalkStep::Kind::Wait) Check(!step.target.empty());
        if (step.kind == WalkStep::Kind::Shot) {
            Check(step.target.size() <= 64);
            Check(step.target.find_first_of("/\\.") == std::string::npos);
        }
    }
    return 0;
}
