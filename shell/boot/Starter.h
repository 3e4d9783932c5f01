#pragma once
// The boot component of the first scene. NOTE: only the process-wide state that the update pipeline
// reads so far; the start-up chain itself belongs here too.
#include <cstdint>
#include <string>

namespace Redizad {

class Starter {
public:
    static inline std::int32_t selectedLanId = 0;
    static inline std::string deviceUID;
    // True while the early upgrade-check request is in flight; its body, when it succeeded.
    static inline bool IsPreGetUpgrade = false;
    static inline std::string PreGetUpgradeText;
};

}  // namespace Redizad
