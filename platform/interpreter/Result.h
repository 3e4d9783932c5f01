#pragma once
// Results of the interpreter seam: the platform's value-or-error type with the interpreter's own error,
// which carries the stack trace of the module code that failed.
#include <string>

#include "platform/core/Result.h"

namespace platform::interp {

// What went wrong in the interpreter: the message as the interpreter raised it and, when the failure
// happened inside module code, the interpreter's stack trace at that point (empty otherwise).
struct Error {
    std::string message;
    std::string stackTrace;
    // The call ended because it ran past the domain's call time limit (DomainOptions::callTimeLimit).
    bool timedOut = false;
};

template <class T>
using Result = platform::Result<T, Error>;
using Status = platform::Result<void, Error>;

}  // namespace platform::interp
