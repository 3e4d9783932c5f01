/*
 * Hands out materials by name from a process-wide map, which keeps each stored one alive.
 */
#include "platform/media/MeshRenderer.h"

#include <map>

#include "platform/engine/Log.h"

namespace platform::media {

namespace {
constexpr std::size_t kMaxSharedMaterials = 1024;
}

std::shared_ptr<Material> Material::Shared(const std::string& name) {
    static std::map<std::string, std::shared_ptr<Material>> materials;
    if (auto it = materials.find(name); it != materials.end()) return it->second;
    auto material = std::make_shared<Material>();
    material->name = name;
    // Past the limit, stored names still resolve to their shared material, but an unknown name
    // gets a separate one on each call.
    if (materials.size() >= kMaxSharedMaterials) {
        Log::Warning("Media: too many shared materials; \"" + name + "\" is not shared");
        return material;
    }
    materials[name] = material;
    return material;
}

}  // namespace platform::media
