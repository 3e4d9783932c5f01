#pragma once
// Runs a module coroutine as a frame-loop task of a component. The coroutine says what to wait for by
// what it yields (the module's `Wait` table builds these):
//   nothing or nil          the next frame
//   a number s              s seconds of game time
//   {kind = "nextFrame"}, {kind = "endOfFrame"}, {kind = "seconds", value = s},
//   {kind = "realSeconds", value = s} (unscaled), {kind = "until", value = f} (f() true, checked each frame)
// The task ends when the coroutine returns or fails (logged with the coroutine's stack trace), when its
// component is destroyed, or when the domain is gone.
#include <cstdint>
#include <memory>

#include "platform/engine/Component.h"
#include "shell/hotfix_host/ModuleRuntime.h"

namespace Redizad {

class IteratorAdapter final {
public:
    // Starts `function` as a coroutine task owned by `owner`; returns the task id (0 when it could not
    // be created, logged).
    static std::uint64_t Start(ModuleRuntime& runtime, platform::Component& owner, const interp::Ref& function);
};

}  // namespace Redizad
