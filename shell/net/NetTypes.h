#pragma once

namespace Redizad {

// Registers the scene-placed types of the networking layer: "Redizad.NetWork.WebRequestAnalyzer" and
// "Redizad.NetWork.ActionStepAnalyzer" (their frame steps issue the overdue reports).
void RegisterNetTypes();

}  // namespace Redizad
