#pragma once
// The switch of the in-game log viewer: the viewer is this component's own object, shown only in test
// builds (boot calls SetReporterShow with the build's test flag). Hidden when it starts.
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"

namespace Redizad {

class ReporterManager final : public platform::Component {
public:
    static inline platform::Handle<ReporterManager> Inst;

    // Logs "SetReporterShow True|False" and shows or hides the registered manager's object; only the
    // line when no manager is registered.
    static void SetReporterShow(bool show);

    void OnStart() override;
};

}  // namespace Redizad
