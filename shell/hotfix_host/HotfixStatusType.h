#pragma once
// How far the hot-update module has come. The order of the values is the order of readiness: a call
// that needs a state is delivered once the current state is at least that state (numerically).
#include <cstdint>
#include <string>

namespace Redizad {

enum class HotfixStatusType : std::int32_t {
    DllNull = 0,     // process start
    DllLoading = 1,  // set by the module host before it reads the module
    DllLoaded = 2,   // set by the module host before it calls the module's entry
    GameInited = 3,  // reported by the module from here on
    Logined = 4,
    UserReady = 5,
};

// The value's name as log lines show it ("GameInited"); a value outside the list prints as its number.
std::string HotfixStatusName(HotfixStatusType status);

}  // namespace Redizad
