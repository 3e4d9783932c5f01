#pragma once
// Lets a module class stand in for a maskable graphic's mesh: the wrapper, a real UI graphic, forwards
// PopulateMesh(mesh) to the module method of that name, which fills the mesh through a "UI.Mesh"
// builder valid only during that call; a class without the method, or one whose method fails (logged),
// gets the base mesh (the rectangle in the graphic's colour). Made by native code; not registered as a
// step. The builder's table is bound with the UI components (BindMesh).
#include <memory>
#include <string>

#include "platform/ui/Graphic.h"
#include "shell/hotfix_host/ModuleOverride.h"
#include "shell/hotfix_host/ModuleRuntime.h"

namespace Redizad {

class MaskableGraphicAdapter final {
public:
    // Vertices one module mesh may hold; AddVert past it raises an error in the module.
    static constexpr int kMaxVertices = 65000;

    class Adaptor final : public platform::ui::Graphic {
    public:
        // The module object whose PopulateMesh fills this graphic's mesh.
        void Attach(std::weak_ptr<ModuleRuntime> domain, interp::Ref moduleInstance);
        void PopulateMesh(platform::ui::UiMesh& mesh) const override;
        // The module object's own text form when its class defines one, else "MaskableGraphic".
        std::string ToString() const;

    private:
        ModuleOverride populateMesh{"PopulateMesh"};
    };

    // Binds "UI.Mesh": Clear(), AddVert(position, color, uv) -> index, AddTriangle(a, b, c),
    // currentVertCount, currentIndexCount. A builder used after its call raises an error.
    static bool BindMesh(interp::Domain& domain);
};

}  // namespace Redizad
