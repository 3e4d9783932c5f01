#include "shell/diagnostics/ReporterManager.h"

namespace Redizad {

void ReporterManager::SetReporterShow(bool show) { shown = show; }

}  // namespace Redizad
