#include "shell/hotfix_host/MaskableGraphicAdapter.h"

#include <stdexcept>

#include "shell/hotfix_host/GeneratedBindings.h"

namespace Redizad {
namespace {

using interp::Color;
using interp::Value;
using interp::Vector2;

// The mesh being filled; the slot is emptied when the module's call returns, so a builder the module
// kept cannot reach a mesh that is gone.
struct MeshSlot {
    platform::ui::UiMesh* mesh = nullptr;
};

struct MeshBuilder {
    std::shared_ptr<MeshSlot> slot;
    friend bool operator==(const MeshBuilder& a, const MeshBuilder& b) { return a.slot == b.slot; }
    platform::ui::UiMesh& Live() const {
        if (!slot || !slot->mesh) throw std::runtime_error("UI.Mesh is used outside its PopulateMesh call");
        return *slot->mesh;
    }
};

}  // namespace

void MaskableGraphicAdapter::Adaptor::Attach(std::weak_ptr<ModuleRuntime> domain, interp::Ref moduleInstance) {
    populateMesh.Attach(std::move(domain), std::move(moduleInstance));
    SetVerticesDirty();
}

void MaskableGraphicAdapter::Adaptor::PopulateMesh(platform::ui::UiMesh& mesh) const {
    if (auto found = populateMesh.Find()) {
        auto slot = std::make_shared<MeshSlot>(MeshSlot{&mesh});
        auto done = found.runtime->Call(*found.method, {Value(populateMesh.Instance()), Value::Object(MeshBuilder{slot})},
                                        "MaskableGraphicAdapter: PopulateMesh failed");
        slot->mesh = nullptr;
        if (done) return;
    }
    platform::ui::Graphic::PopulateMesh(mesh);
}

std::string MaskableGraphicAdapter::Adaptor::ToString() const { return populateMesh.Describe("MaskableGraphic"); }

bool MaskableGraphicAdapter::BindMesh(interp::Domain& d) {
    auto b = d.BindType<MeshBuilder>("UI.Mesh")
                 .Method("Clear", [](MeshBuilder& m) { m.Live().Clear(); })
                 .Method("AddVert",
                         [](MeshBuilder& m, Vector2 position, Color color, Vector2 uv) {
                             platform::ui::UiMesh& mesh = m.Live();
                             if (mesh.vertices.size() >= static_cast<std::size_t>(kMaxVertices))
                                 throw std::runtime_error("UI.Mesh: more than " + std::to_string(kMaxVertices) + " vertices");
                             return mesh.AddVertex({{position.x, position.y}, {color.r, color.g, color.b, color.a}, {uv.x, uv.y}});
                         })
                 .Method("AddTriangle",
                         [](MeshBuilder& m, int a, int b, int c) {
                             platform::ui::UiMesh& mesh = m.Live();
                             const int n = static_cast<int>(mesh.vertices.size());
                             for (int i : {a, b, c}) {
                                 if (i < 0 || i >= n) {
                                     throw std::runtime_error("UI.Mesh.AddTriangle: vertex " + std::to_string(i) +
                                                              " does not exist (the mesh has " + std::to_string(n) + ")");
                                 }
                             }
                             mesh.AddTriangle(a, b, c);
                         })
                 .Property("currentVertCount", [](const MeshBuilder& m) { return static_cast<int>(m.Live().vertices.size()); })
                 .Property("currentIndexCount", [](const MeshBuilder& m) { return static_cast<int>(m.Live().indices.size()); });
    return CheckBinding(b, "UI.Mesh");
}

}  // namespace Redizad
