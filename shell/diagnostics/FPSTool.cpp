#include "shell/diagnostics/FPSTool.h"

namespace Redizad {

void FPSTool::OpenFpsTool() { ++openCalls; }

}  // namespace Redizad
