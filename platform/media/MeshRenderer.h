#pragma once
// A renderer of a mesh drawn with a material. Materials are shared by name: every renderer whose
// template names the same material holds the same one, so changing its colour changes them all.
// Nothing draws meshes yet; what the shell needs of them is the shared material's colour.
#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace platform::media {

struct Material {
    std::string name;
    Color color{1, 1, 1, 1};
    // The process's material of that name, made on first use.
    static std::shared_ptr<Material> Shared(const std::string& name);
};

class MeshRenderer final : public Component {
public:
    std::shared_ptr<Material> sharedMaterial = std::make_shared<Material>();
};

}  // namespace platform::media
