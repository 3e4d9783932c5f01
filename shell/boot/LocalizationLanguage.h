#pragma once
// Asks the module to localise the text element of its scene object with text id `id`, once, when the
// component is created. An object without a text element is left alone.
#include <cstdint>

#include "platform/engine/Component.h"

namespace Redizad {

class LocalizationLanguage : public platform::Component {
public:
    std::int32_t id = 0;
    void OnWake() override;
};

}  // namespace Redizad
