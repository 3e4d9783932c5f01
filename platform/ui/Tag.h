#pragma once
// A word that marks a scene object for game code ("Cell", "Recovery"): drop targets and the like are
// told apart by it. An object without a Tag component has the empty tag.
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"

namespace platform::ui {

class Tag final : public Component {
public:
    std::string tag;
};

inline const std::string& TagOf(const SceneObject& object) {
    static const std::string kNone;
    const Tag* t = object.GetComponent<Tag>();
    return t ? t->tag : kNone;
}

}  // namespace platform::ui
